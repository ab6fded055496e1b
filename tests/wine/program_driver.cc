// Drives Emblemix.exe from outside through window messages.
#include "tests/wine/program_driver.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace wt {

namespace {

constexpr int kMessageBoxTextId = 0xFFFF;  // the static that holds a box's text
constexpr int kMessageBoxIconId = 0x440;   // the SS_ICON static of every box
constexpr int kFileNameBoxId = 0x47C;      // the open-file dialog's file-name box

struct ProcessWindows {
  DWORD pid;
  std::vector<HWND> found;
};

// EnumWindows hands its callback only one LPARAM, so the pid to match and the list to fill travel
// together in a ProcessWindows. Returning TRUE keeps the enumeration going, because a process may
// own several top-level windows.
BOOL CALLBACK CollectTopLevel(HWND window, LPARAM param) {
  auto* windows = reinterpret_cast<ProcessWindows*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid == windows->pid && IsWindowVisible(window)) windows->found.push_back(window);
  return TRUE;
}

std::vector<HWND> VisibleTopLevelWindows(DWORD pid) {
  ProcessWindows windows{pid, {}};
  EnumWindows(CollectTopLevel, reinterpret_cast<LPARAM>(&windows));
  return windows.found;
}

struct DescendantSearch {
  int id;
  std::wstring windowClass;
  HWND found = nullptr;
};

BOOL CALLBACK MatchDescendant(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<DescendantSearch*>(param);
  // An empty class name matches on the id alone. FALSE ends the enumeration, so the first match is
  // the one kept.
  if (GetDlgCtrlID(window) == search->id &&
      (search->windowClass.empty() || ClassOf(window) == search->windowClass)) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// PeekMessageW does not block, so a thread with an empty queue leaves at once. Without this a
// window owned by the waiting thread would stay unresponsive for the whole poll.
void PumpOwnMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

}  // namespace

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (done()) return true;
    // The condition gets one last test at the deadline, so something that came true during the
    // final sleep still counts. Even a timeout of 0 evaluates done at least once.
    if (std::chrono::steady_clock::now() >= deadline) return done();
    PumpOwnMessages();
    Sleep(10);
  }
}

std::wstring WindowsPath(std::wstring path) {
  // For example /tmp/a.dat becomes Z:/tmp/a.dat here and Z:\tmp\a.dat after the replacement. A
  // relative path gets no drive.
  if (!path.empty() && path[0] == L'/') path = L"Z:" + path;
  std::replace(path.begin(), path.end(), L'/', L'\\');
  return path;
}

LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam, int timeoutMs) {
  DWORD_PTR result = 0;
  // A failed or timed-out send and a genuine result of 0 look alike to the caller. Code that must
  // tell them apart has to call SendMessageTimeoutW itself, as StartOnce does.
  if (!SendMessageTimeoutW(window, message, wParam, lParam, SMTO_NORMAL,
                           static_cast<UINT>(timeoutMs), &result)) {
    return 0;
  }
  return static_cast<LRESULT>(result);
}

std::wstring TextOf(HWND window) {
  if (!window) return L"<no window>";
  // The zeroed buffer makes a failed send read as an empty string. Longer texts are cut to 1023
  // characters, the last place being kept for the terminator.
  wchar_t buffer[1024] = {};
  Send(window, WM_GETTEXT, static_cast<WPARAM>(std::size(buffer)),
       reinterpret_cast<LPARAM>(buffer));
  buffer[std::size(buffer) - 1] = 0;
  return buffer;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, static_cast<int>(std::size(name)));
  return name;
}

Selection SelectionOf(HWND edit) {
  DWORD start = 0;
  DWORD end = 0;
  // EM_GETSEL also answers in its result, which needs no pointers.
  const auto packed = static_cast<DWORD>(Send(edit, EM_GETSEL, 0, 0));
  // The low word is the start and the high word the end: a selection from 2 to 5 arrives as
  // 0x00050002. A failed send gives (0, 0).
  start = LOWORD(packed);
  end = HIWORD(packed);
  return {static_cast<int>(start), static_cast<int>(end)};
}

std::string Show(const Selection& selection) {
  std::string shown(1, '(');
  shown += std::to_string(selection.start);
  shown += ", ";
  shown += std::to_string(selection.end);
  shown += ')';
  return shown;
}

// EnumChildWindows visits children at every depth, whereas GetDlgItem sees direct children only.
// The result is nullptr when nothing matches.
HWND FindDescendant(HWND parent, int id, const std::wstring& windowClass) {
  DescendantSearch search{id, windowClass};
  EnumChildWindows(parent, MatchDescendant, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Posting matters for buttons that open a modal dialog: a sent click would hold the caller until
// that dialog closed, and the caller is the one who must operate it.
void Click(HWND button) { PostMessageW(button, BM_CLICK, 0, 0); }

void PressKey(HWND window, UINT virtualKey) {
  const UINT scan = MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC);
  // The low word is the repeat count 1 and the scan code starts at bit 16. WM_KEYUP adds bit 30
  // (key was down) and bit 31 (being released). With scan code 0x1C the values are 0x001C0001 and
  // 0xC01C0001.
  PostMessageW(window, WM_KEYDOWN, virtualKey, static_cast<LPARAM>(1 | (scan << 16)));
  PostMessageW(window, WM_KEYUP, virtualKey,
               static_cast<LPARAM>(1 | (scan << 16) | (1u << 30) | (1u << 31)));
}

void TypeInto(HWND edit, const std::wstring& chars) {
  // Each character is sent, not posted, so it has been handled before the next one goes out. If
  // one opens a modal box, this call blocks until the box closes or the send times out.
  for (wchar_t c : chars) Send(edit, WM_CHAR, static_cast<WPARAM>(c), 1);
}

// The thread starts inside the initializer list, which works because done_ is declared before
// thread_ and so is already false. done_ is set only after the action has returned.
Background::Background(std::function<void()> action)
    : thread_([this, action = std::move(action)] {
        action();
        done_ = true;
      }) {}

// The join has no timeout: destroying the object blocks until the action returns, even if an
// earlier Wait gave up.
Background::~Background() { thread_.join(); }

bool Background::Wait(int timeoutMs) {
  return WaitUntil([this] { return done_.load(); }, timeoutMs);
}

Program::~Program() {
  if (process_.hProcess) {
    // The process is ended before pending_ is reset, since the reset joins the worker. A worker
    // stuck in a send to the program gets free once the target window is gone.
    if (Running()) {
      TerminateProcess(process_.hProcess, 99);
      WaitForSingleObject(process_.hProcess, static_cast<DWORD>(kWaitMs));
    }
    pending_.reset();
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }
}

bool Program::Start(const std::wstring& exe, const std::wstring& cwd,
                    const std::vector<std::wstring>& arguments) {
  // Now and then Wine ends a freshly created process before it shows
  // anything; a second start tells that apart from a program that cannot
  // start at all.
  for (int attempt = 1; attempt <= 2; ++attempt) {
    if (StartOnce(exe, cwd, arguments)) return true;
    // The process is kept, handles included, so the destructor can end it. A second start here
    // would leave the first copy running with nobody holding its handle.
    if (Running()) return false;  // up, but no dialog answered in time
    std::fprintf(stderr, "  the program ended before showing its dialog (attempt %d)\n", attempt);
    if (process_.hProcess) {
      CloseHandle(process_.hThread);
      CloseHandle(process_.hProcess);
    }
    process_ = {};
  }
  return false;
}

bool Program::StartOnce(const std::wstring& exe, const std::wstring& cwd,
                        const std::vector<std::wstring>& arguments) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // The program's own path comes first, as argument zero. CreateProcessW may write into the
  // command line, so it must be a mutable string.
  std::wstring commandLine = L"\"" + exe + L"\"";
  for (const std::wstring& argument : arguments) commandLine += L" \"" + argument + L"\"";
  if (!CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      cwd.c_str(), &startup, &process_)) {
    std::fprintf(stderr, "  could not start the program: error %lu\n", GetLastError());
    // Zeroed handles make Running() false and stop Start and the destructor from closing anything.
    process_ = {};
    return false;
  }
  // The main dialog: the program's visible unowned window holding the number edit.
  WaitUntil([this] {
    for (HWND window : VisibleTopLevelWindows(process_.dwProcessId)) {
      if (!GetWindow(window, GW_OWNER) && GetDlgItem(window, IDC_LOGO_NUMBER)) {
        dialog_ = window;
        return true;
      }
    }
    // An ended process stops the wait early instead of using up the full timeout. dialog_ is then
    // still null, which the check below reports.
    return !Running();
  });
  if (!dialog_) {
    DWORD code = 0;
    GetExitCodeProcess(process_.hProcess, &code);
    std::fprintf(stderr, "  no dialog appeared; the program %s (exit code 0x%lX)\n",
                 Running() ? "is still running" : "ended", code);
    return false;
  }
  threadId_ = GetWindowThreadProcessId(dialog_, nullptr);
  // The dialog is up once its thread answers a message.
  DWORD_PTR ignored = 0;
  // The call is made directly because Send would return 0 both for a failure and for the normal
  // answer to WM_NULL.
  return SendMessageTimeoutW(dialog_, WM_NULL, 0, 0, SMTO_NORMAL, kWaitMs, &ignored) != 0;
}

bool Program::Running() const {
  // A process handle becomes signalled when the process ends, so a zero wait that times out means
  // it is still alive.
  return process_.hProcess && WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT;
}

bool Program::WaitForExit(int timeoutMs) {
  return WaitForSingleObject(process_.hProcess, static_cast<DWORD>(timeoutMs)) == WAIT_OBJECT_0;
}

std::vector<HWND> Program::OtherDialogs() const {
  std::vector<HWND> dialogs;
  for (HWND window : VisibleTopLevelWindows(process_.dwProcessId)) {
    // #32770 is the system's window class for dialogs, which message boxes use too.
    if (window != dialog_ && ClassOf(window) == L"#32770") dialogs.push_back(window);
  }
  return dialogs;
}

HWND Program::WaitForDialog(const std::wstring& caption, int timeoutMs) const {
  HWND found = nullptr;
  WaitUntil(
      [&] {
        for (HWND window : OtherDialogs()) {
          if (TextOf(window) == caption) found = window;
        }
        return found != nullptr;
      },
      timeoutMs);
  return found;
}

HWND Program::MessageBoxWindow() const {
  for (HWND window : OtherDialogs()) {
    // Both children must exist, so other dialogs without these two ids are passed over.
    if (GetDlgItem(window, kMessageBoxTextId) && GetDlgItem(window, kMessageBoxIconId)) {
      return window;
    }
  }
  return nullptr;
}

HWND Program::WaitForMessageBox(int timeoutMs) const {
  HWND box = nullptr;
  WaitUntil([&] { return (box = MessageBoxWindow()) != nullptr; }, timeoutMs);
  return box;
}

MessageBoxSeen Program::ReadMessageBox(HWND box) const {
  MessageBoxSeen seen;
  seen.window = box;
  seen.caption = TextOf(box);
  seen.text = TextOf(GetDlgItem(box, kMessageBoxTextId));
  // The icon static exists whether or not it shows anything, so its icon handle is asked for. A
  // failed send also reads as no icon.
  seen.hasIcon = Send(GetDlgItem(box, kMessageBoxIconId), STM_GETICON) != 0;
  return seen;
}

// Returns false at once if the window has no such button. A hidden window counts as closed, as
// does a destroyed one.
bool Program::CloseWith(HWND window, int buttonId) const {
  HWND button = GetDlgItem(window, buttonId);
  if (!button) return false;
  Click(button);
  return WaitUntil([window] { return !IsWindow(window) || !IsWindowVisible(window); });
}

HWND Program::RunWatchingForBox(std::function<void()> action) {
  // Assigning pending_ joins any earlier worker, but only after the new one has started. Call
  // FinishAction first so that two actions do not overlap.
  pending_ = std::make_unique<Background>(std::move(action));
  HWND box = nullptr;
  WaitUntil([&] {
    box = MessageBoxWindow();
    // nullptr can also mean that kWaitMs passed with the action still running, so callers need
    // FinishAction to know that it returned.
    return box || pending_->done();
  });
  return box;
}

bool Program::FinishAction(int timeoutMs) {
  if (!pending_) return true;
  // After a timeout pending_ is kept, so the call can be repeated. Once the action is done, the
  // reset joins a thread that is already finishing.
  const bool done = pending_->Wait(timeoutMs);
  if (done) pending_.reset();
  return done;
}

void Program::SelectNumber(int start, int end) const {
  Send(Item(IDC_LOGO_NUMBER), EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(end));
}

void Program::TypeNumber(const std::wstring& chars) const {
  TypeInto(Item(IDC_LOGO_NUMBER), chars);
}

bool Program::SetNumber(int n) {
  const std::wstring digits = std::to_wstring(n);
  // The digits are captured by copy because the worker may outlive this call if FinishAction times
  // out. For 12, the selected text is replaced by "1", then "2" follows it.
  HWND box = RunWatchingForBox([this, digits] {
    SelectNumber(0, -1);
    TypeNumber(digits);
  });
  if (box) {
    // The box must be closed before FinishAction, as the worker's send returns only when the box
    // has gone.
    CloseWith(box, IDOK);
    FinishAction();
    return false;
  }
  // The order matters: the edit is read only after all characters have been handled. Comparing the
  // whole text catches a digit the edit refused or cut off.
  return FinishAction() && Number() == digits;
}

bool Program::ChooseFile(int buttonId, const std::wstring& title, const std::wstring& path,
                         std::wstring* suggested) {
  Click(Item(buttonId));
  HWND chooser = WaitForDialog(title);
  if (!chooser) return false;
  // Asking for the class Edit keeps a container that shares the id from being taken for the edit
  // inside it.
  HWND nameBox = FindDescendant(chooser, kFileNameBoxId, L"Edit");
  if (!nameBox) return false;
  // The suggested name must be read before the typing below replaces it.
  if (suggested) *suggested = TextOf(nameBox);
  Send(nameBox, EM_SETSEL, 0, -1);
  TypeInto(nameBox, path);
  return CloseWith(chooser, IDOK);
}

ScreenPixels CaptureWindow(HWND window) {
  ScreenPixels shot;
  RECT rect;
  if (!GetWindowRect(window, &rect)) return shot;
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  // The source is the screen itself, so anything covering the window ends up in the picture.
  BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
  // GetDIBits requires that the bitmap is not selected into a device context, so it is swapped out
  // first.
  SelectObject(memory, old);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  // At 32 bits a pixel rows need no padding, so the pixels lie end to end: in a picture 3 wide,
  // (1, 1) is at index 4.
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  const int rows =
      GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  if (rows != height) return shot;
  // The top byte is unused in this format and may hold anything. Clearing it lets pixels be
  // compared as plain numbers: 0xFF123456 becomes 0x123456.
  for (std::uint32_t& pixel : pixels) pixel &= 0xFFFFFF;
  shot.width = width;
  shot.height = height;
  shot.rgb = std::move(pixels);
  return shot;
}

bool Program::SaveScreenshot(const std::wstring& bmpPath) const {
  return SaveWindowScreenshot(dialog_, bmpPath);
}

DWORD RunAndWait(const std::wstring& exe, std::wstring line, STARTUPINFOW startup,
                 bool inheritHandles) {
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // This value also remains when the process runs past the minute: the 99 given to
  // TerminateProcess is not reported.
  DWORD code = 0xFFFFFFFF;
  if (CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, inheritHandles, 0, nullptr,
                     nullptr, &startup, &process)) {
    if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) {
      GetExitCodeProcess(process.hProcess, &code);
    } else {
      TerminateProcess(process.hProcess, 99);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  return code;
}

bool SaveWindowScreenshot(HWND window, const std::wstring& bmpPath) {
  RedrawWindow(window, nullptr, nullptr,
               RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  // The sent message returns only once the window's thread has responded. The poll after it waits
  // up to 3 seconds for pending painting, and the capture goes ahead either way.
  Send(window, WM_NULL);
  WaitUntil([window] { return !GetUpdateRect(window, nullptr, FALSE); }, 3000);
  const ScreenPixels shot = CaptureWindow(window);
  if (shot.rgb.empty()) return false;
  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = shot.width;
  info.biHeight = -shot.height;  // top row first
  info.biPlanes = 1;
  info.biBitCount = 32;
  info.biCompression = BI_RGB;
  const DWORD bytes = static_cast<DWORD>(shot.rgb.size() * sizeof shot.rgb[0]);
  BITMAPFILEHEADER header{};
  header.bfType = 0x4D42;  // "BM"
  // The pixels follow the two headers, 14 + 40 = 54 bytes in. A 100 by 50 picture has 20000 bytes
  // of pixels and a file size of 20054.
  header.bfOffBits = sizeof header + sizeof info;
  header.bfSize = header.bfOffBits + bytes;
  HANDLE file = CreateFileW(bmpPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // The writes run in file order and stop at the first failure. The handle is closed in either
  // case.
  bool ok = WriteFile(file, &header, sizeof header, &written, nullptr) &&
            WriteFile(file, &info, sizeof info, &written, nullptr) &&
            WriteFile(file, shot.rgb.data(), bytes, &written, nullptr);
  CloseHandle(file);
  return ok;
}

}  // namespace wt
