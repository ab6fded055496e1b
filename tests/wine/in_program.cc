// The driver's side of the in-program probe.
#include "tests/wine/in_program.h"

#include <algorithm>
#include <sstream>

namespace wt {

namespace {

// Each request made of the program under test becomes a kind and an optional text, which Ask hands
// to the hook DLL in the program's thread. The reply comes back as WM_COPYDATA to a window of the
// driver, which stores it in g_answer, and the callers parse its tabs and newlines into structs.
// g_answer and the fixed name of the shared memory serve every request, so requests have to run
// one after another. CentreOf stands apart and asks the window directly.
constexpr wchar_t kProbeDll[] = L"emblemix_in_program_probe.dll";
constexpr char kProbeHook[] = "EmblemixInProgramHook";
// The probe declares these four values again for itself, so the two sets must change together; it
// sends no answer to a kind it doesn't know.
constexpr ULONG_PTR kLayoutRequest = 0x454D4C01;
constexpr ULONG_PTR kDropRequest = 0x454D4C02;
constexpr ULONG_PTR kMenuRequest = 0x454D4C03;
constexpr ULONG_PTR kDpiRequest = 0x454D4C04;

struct Answer {
  bool received = false;
  std::wstring text;
};
Answer g_answer;

LRESULT CALLBACK ReceiverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    // Copied here because the sender's data is valid only while the message is handled. cbData
    // counts bytes with the NUL: "none" arrives as 10 bytes, 5 characters, and loses the last one
    // below.
    g_answer.text.assign(static_cast<const wchar_t*>(data->lpData), data->cbData / sizeof(wchar_t));
    if (!g_answer.text.empty() && g_answer.text.back() == 0) g_answer.text.pop_back();
    g_answer.received = true;
    return TRUE;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND Receiver() {
  // Made once, on the first call. The window belongs to that calling thread, which must handle
  // messages for an answer to get in.
  static HWND receiver = [] {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = ReceiverProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"EmblemixInProgramReceiver";
    RegisterClassW(&windowClass);
    return CreateWindowW(L"EmblemixInProgramReceiver", L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                         nullptr, GetModuleHandleW(nullptr), nullptr);
  }();
  return receiver;
}

std::wstring ProbePath() {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path = self;
  return path.substr(0, path.find_last_of(L"\\/") + 1) + kProbeDll;
}

// Posts the dialog a request with the probe hooked into its thread, the
// request's text in shared memory; the answer, or nullopt.
std::optional<std::wstring> Ask(const Program& program, ULONG_PTR kind, const std::wstring& text,
                                HWND window = nullptr) {
  // Room for the NUL also keeps the size above zero for an empty text, since a mapping without a
  // file can't have size 0.
  const DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, bytes,
                                      L"EmblemixTests.InProgramRequest");
  if (!mapping) return std::nullopt;
  void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, bytes);
  if (view) {
    std::copy(text.c_str(), text.c_str() + text.size() + 1, static_cast<wchar_t*>(view));
    UnmapViewOfFile(view);
  }
  HMODULE probe = view ? LoadLibraryW(ProbePath().c_str()) : nullptr;
  auto hook =
      probe ? reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(probe, kProbeHook)))
            : nullptr;
  HHOOK installed =
      hook ? SetWindowsHookExW(WH_GETMESSAGE, hook, probe, program.threadId()) : nullptr;
  if (installed) {
    // An earlier reply left here would end the wait below at once.
    g_answer = {};
    static const UINT ask = RegisterWindowMessageW(L"EmblemixTests.InProgram");
    // Posted rather than sent, because a WH_GETMESSAGE hook sees only messages taken from the
    // queue.
    PostMessageW(window ? window : program.dialog(), ask, reinterpret_cast<WPARAM>(Receiver()),
                 static_cast<LPARAM>(kind));
    WaitUntil([] { return g_answer.received; });
    UnhookWindowsHookEx(installed);
  }
  if (probe) FreeLibrary(probe);
  // Closed only after the wait: the probe opens the mapping by name when it handles the message.
  CloseHandle(mapping);
  // Without a hook g_answer was not cleared and may still hold the previous reply, so `installed`
  // is tested too.
  if (!installed || !g_answer.received) return std::nullopt;
  return g_answer.text;
}

// Takes what is left of the line: once "dpi" has been read, "96\t96\t1" gives {96, 96, 1}.
// std::stol throws on a field that is no number.
std::vector<long> Numbers(std::wistringstream& fields) {
  std::vector<long> numbers;
  std::wstring field;
  while (std::getline(fields, field, L'\t')) numbers.push_back(std::stol(field));
  return numbers;
}

}  // namespace

const ControlLayout* DialogLayout::Find(int id) const {
  for (const ControlLayout& control : controls) {
    if (control.id == id) return &control;
  }
  return nullptr;
}

std::optional<DialogLayout> ReadLayout(const Program& program, HWND window) {
  const auto answer = Ask(program, kLayoutRequest, L"", window);
  if (!answer) return std::nullopt;
  DialogLayout layout;
  std::wistringstream lines(*answer);
  std::wstring line;
  while (std::getline(lines, line)) {
    std::wistringstream fields(line);
    std::wstring first;
    std::wstring second;
    std::getline(fields, first, L'\t');
    if (first == L"dpi") {
      const std::vector<long> dpi = Numbers(fields);
      if (dpi.size() != 3) return std::nullopt;
      layout.logPixels = static_cast<int>(dpi[0]);
      layout.windowDpi = static_cast<int>(dpi[1]);
      layout.awareness = static_cast<int>(dpi[2]);
      continue;
    }
    std::getline(fields, second, L'\t');
    const std::vector<long> n = Numbers(fields);
    // Visible 1, window 4, client 2, text 2, font height 1, style 1 and wrapped 2 make 13.
    if (n.size() != 13) return std::nullopt;
    ControlLayout control;
    control.id = std::stoi(first);
    control.windowClass = second;
    control.visible = n[0] != 0;
    control.window = RECT{n[1], n[2], n[3], n[4]};
    control.client = SIZE{n[5], n[6]};
    control.text = SIZE{n[7], n[8]};
    control.fontHeight = static_cast<int>(n[9]);
    control.style = static_cast<LONG>(n[10]);
    control.wrapped = SIZE{n[11], n[12]};
    layout.controls.push_back(control);
  }
  return layout;
}

DropOutcome DropFiles(const Program& program, POINT at, const std::vector<std::wstring>& paths) {
  // For example "300\t200\nC:\\a.txt\n"; the newline after each path becomes the NUL that ends it
  // in the probe's list.
  std::wstring request = std::to_wstring(at.x) + L"\t" + std::to_wstring(at.y) + L"\n";
  for (const std::wstring& path : paths) request += path + L"\n";
  const auto answer = Ask(program, kDropRequest, request);
  if (!answer) return DropOutcome::NoAnswer;
  // Only the start is compared, as the target's id follows "dropped".
  return answer->rfind(L"dropped", 0) == 0 ? DropOutcome::Dropped : DropOutcome::Refused;
}

std::optional<std::vector<MenuItemSeen>> ReadSystemMenu(const Program& program) {
  const auto answer = Ask(program, kMenuRequest, L"");
  if (!answer || answer->rfind(L"menu\n", 0) != 0) {
    // A missing answer never equals "none", so it falls through to nullopt.
    if (answer == L"none") return std::vector<MenuItemSeen>{};
    return std::nullopt;
  }
  std::vector<MenuItemSeen> items;
  std::wistringstream lines(answer->substr(5));
  std::wstring line;
  while (std::getline(lines, line)) {
    const auto tab1 = line.find(L'\t');
    const auto tab2 = line.find(L'\t', tab1 + 1);
    if (tab1 == std::wstring::npos || tab2 == std::wstring::npos) return std::nullopt;
    MenuItemSeen item;
    item.id = static_cast<unsigned>(std::stoul(line.substr(0, tab1)));
    item.separator = line.substr(tab1 + 1, tab2 - tab1 - 1) == L"1";
    // Everything after the second tab, so a text such as "Close\tAlt+F4" keeps its own tab.
    item.text = line.substr(tab2 + 1);
    items.push_back(item);
  }
  return items;
}

bool ChangeDpi(const Program& program, int dpi) {
  return Ask(program, kDpiRequest, std::to_wstring(dpi)) == L"changed";
}

POINT CentreOf(HWND window) {
  RECT rect{};
  GetWindowRect(window, &rect);
  return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

}  // namespace wt
