// The driver's side of the system-menu probe.
#include "tests/wine/system_menu.h"

#include <sstream>

namespace wt {

namespace {

constexpr wchar_t kProbeDll[] = L"emblemix_system_menu_probe.dll";
constexpr char kProbeHook[] = "EmblemixReadSystemMenuHook";

// Holds the one reply of the probe; received tells a reply that reports no menu from no reply at
// all.
struct Answer {
  bool received = false;
  bool hasMenu = false;
  std::wstring report;
};
Answer g_answer;

LRESULT CALLBACK ReceiverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    g_answer.hasMenu = data->dwData == 1;
    // The data is valid only while this message is handled, so it is copied; cbData counts bytes,
    // hence the division.
    g_answer.report.assign(static_cast<const wchar_t*>(data->lpData),
                           data->cbData / sizeof(wchar_t));
    // The probe counts the terminating zero in cbData; left in, it would end up as a line of its
    // own.
    if (!g_answer.report.empty() && g_answer.report.back() == 0) g_answer.report.pop_back();
    g_answer.received = true;
    return TRUE;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND Receiver() {
  static HWND receiver = [] {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = ReceiverProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"EmblemixTestsReceiver";
    RegisterClassW(&windowClass);
    return CreateWindowW(L"EmblemixTestsReceiver", L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr,
                         GetModuleHandleW(nullptr), nullptr);
  }();
  return receiver;
}

std::wstring ProbePath() {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path = self;
  // Without a separator, npos + 1 wraps to 0 and the bare DLL name is left.
  return path.substr(0, path.find_last_of(L"\\/") + 1) + kProbeDll;
}

}  // namespace

std::optional<std::vector<MenuItemSeen>> ReadSystemMenu(const Program& program) {
  HMODULE probe = LoadLibraryW(ProbePath().c_str());
  if (!probe) return std::nullopt;
  auto hook =
      reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(GetProcAddress(probe, kProbeHook)));
  // The hook procedure must sit in a DLL, since Windows maps it into the process that owns the
  // hooked thread.
  HHOOK installed =
      hook ? SetWindowsHookExW(WH_GETMESSAGE, hook, probe, program.threadId()) : nullptr;
  if (!installed) {
    FreeLibrary(probe);
    return std::nullopt;
  }
  // Cleared before asking, so that an earlier call's reply cannot end the wait.
  g_answer = {};
  static const UINT ask = RegisterWindowMessageW(L"EmblemixTests.ReadSystemMenu");
  // Posted, not sent: a WH_GETMESSAGE hook sees only messages taken from the queue.
  PostMessageW(program.dialog(), ask, reinterpret_cast<WPARAM>(Receiver()), 0);
  WaitUntil([] { return g_answer.received; });
  UnhookWindowsHookEx(installed);
  FreeLibrary(probe);
  if (!g_answer.received) return std::nullopt;

  std::vector<MenuItemSeen> items;
  if (!g_answer.hasMenu) return items;
  std::wistringstream lines(g_answer.report);
  std::wstring line;
  while (std::getline(lines, line)) {
    const auto tab1 = line.find(L'\t');
    // Only the first two tabs split the line, so "61536\t0\tClose\tAlt+F4" gives id 61536, no
    // separator and the text "Close\tAlt+F4".
    const auto tab2 = line.find(L'\t', tab1 + 1);
    if (tab1 == std::wstring::npos || tab2 == std::wstring::npos) continue;
    MenuItemSeen item;
    item.id = static_cast<unsigned>(std::stoul(line.substr(0, tab1)));
    item.separator = line.substr(tab1 + 1, tab2 - tab1 - 1) == L"1";
    item.text = line.substr(tab2 + 1);
    items.push_back(item);
  }
  return items;
}

}  // namespace wt
