// A hook DLL that the Wine tests load into Emblemix.exe to do, inside the
// program, what no other process can: measure its dialog's controls with
// their own fonts, drop files on it the way the shell does (an HDROP is
// memory of the receiving process), and read its system menu.
//
// The driver hooks the dialog's thread with EmblemixInProgramHook
// (WH_GETMESSAGE), puts the request's text, if any, in the named shared
// memory "EmblemixTests.InProgramRequest" (UTF-16, NUL-terminated) and posts
// the dialog the registered message "EmblemixTests.InProgram" with its own
// receiving window in wParam and one of the requests below in lParam; the
// hook answers with WM_COPYDATA to that window, UTF-16 text:
//
//   kLayoutRequest (no text): the first line "dpi\t<LOGPIXELSY>\t<window
//     dpi or 0>\t<awareness or -1>", then one line per child of the dialog
//     (a picture static without a picture counts as hidden):
//     "<id>\t<class>\t<visible 0/1>\t<left>\t<top>\t<right>\t<bottom>\t
//     <client width>\t<client height>\t<text width>\t<text height>\t
//     <font height>\t<style>\t<wrapped width>\t<wrapped height>" with the
//     window rectangle in the dialog's client coordinates and the text
//     measured with the control's font on one line, and broken between
//     words at the control's client width as a static control breaks it
//     (an '&' marks an access key unless the control shows prefixes as
//     text). Any top-level window of the program's thread may be asked.
//   kDropRequest (text "<screen x>\t<screen y>\n<path>\n<path>\n..."): the
//     window under the point that accepts files (WS_EX_ACCEPTFILES, itself
//     or its nearest ancestor) is posted WM_DROPFILES with a new HDROP
//     holding the paths and the point in its client coordinates. Answers
//     "dropped\t<id of that window>" or "refused" when no window there
//     accepts files.
//   kMenuRequest (no text): "none" when the dialog has no system menu, or
//     "menu" and then one line per item: "<id>\t<separator 0/1>\t<text>".
//   kDpiRequest (text "<dpi>"): sends the dialog WM_DPICHANGED as Windows
//     does when it moves to a monitor of that DPI, suggesting its size
//     scaled from the window's DPI, inside the screen's work area; answers
//     "changed" once the dialog has handled it.
#include <windows.h>

#include <shlobj.h>

#include <initializer_list>

namespace {

constexpr ULONG_PTR kLayoutRequest = 0x454D4C01;
constexpr ULONG_PTR kDropRequest = 0x454D4C02;
constexpr ULONG_PTR kMenuRequest = 0x454D4C03;
constexpr ULONG_PTR kDpiRequest = 0x454D4C04;
constexpr int kReportChars = 16384;

struct Report {
  wchar_t text[kReportChars];
  int length = 0;

  void Add(const wchar_t* s) {
    while (*s && length < kReportChars - 1) text[length++] = *s++;
    text[length] = 0;
  }
  void Add(long value) {
    wchar_t digits[24];
    wsprintfW(digits, L"%ld", value);
    Add(digits);
  }
  void Tab() { Add(L"\t"); }
};

void Answer(HWND receiver, HWND dialog, ULONG_PTR kind, const Report& report) {
  COPYDATASTRUCT data{};
  data.dwData = kind;
  data.cbData = static_cast<DWORD>((report.length + 1) * sizeof(wchar_t));
  data.lpData = const_cast<wchar_t*>(report.text);
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(receiver, WM_COPYDATA, reinterpret_cast<WPARAM>(dialog),
                      reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, 5000, &ignored);
}

// The DPI functions of Windows 10, looked up so that the probe loads anywhere.
int WindowDpi(HWND window) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  const auto fn = reinterpret_cast<GetDpiForWindowFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  return fn ? static_cast<int>(fn(window)) : 0;
}

int ThreadAwareness() {
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  using GetContextFn = HANDLE(WINAPI*)();
  using AwarenessFn = int(WINAPI*)(HANDLE);
  const auto context = reinterpret_cast<GetContextFn>(
      reinterpret_cast<void*>(GetProcAddress(user32, "GetThreadDpiAwarenessContext")));
  const auto awareness = reinterpret_cast<AwarenessFn>(
      reinterpret_cast<void*>(GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext")));
  return context && awareness ? awareness(context()) : -1;
}

void MeasureChild(HWND dialog, HWND child, Report& report) {
  wchar_t name[64] = {};
  GetClassNameW(child, name, 64);
  RECT window;
  GetWindowRect(child, &window);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&window), 2);
  RECT client;
  GetClientRect(child, &client);

  static wchar_t text[1024];
  const int length = GetWindowTextW(child, text, 1024);
  SIZE extent{0, 0};
  TEXTMETRICW metrics{};
  const HDC dc = GetDC(child);
  const HGDIOBJ font = reinterpret_cast<HGDIOBJ>(SendMessageW(child, WM_GETFONT, 0, 0));
  const HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  GetTextMetricsW(dc, &metrics);
  const LONG style = GetWindowLongW(child, GWL_STYLE);
  SIZE wrapped{0, 0};
  if (length > 0) {
    const bool isStatic = lstrcmpiW(name, L"Static") == 0;
    UINT format = DT_CALCRECT | DT_SINGLELINE;
    if (isStatic && (style & SS_NOPREFIX)) format |= DT_NOPREFIX;
    RECT measured{0, 0, 0, 0};
    DrawTextW(dc, text, length, &measured, format);
    extent.cx = measured.right - measured.left;
    extent.cy = measured.bottom - measured.top;
    // As a static control breaks its lines: at its width, between words.
    RECT broken{0, 0, client.right, 0};
    DrawTextW(dc, text, length, &broken,
              (format & ~static_cast<UINT>(DT_SINGLELINE)) | DT_WORDBREAK | DT_EXPANDTABS);
    wrapped.cx = broken.right - broken.left;
    wrapped.cy = broken.bottom - broken.top;
  }
  if (old) SelectObject(dc, old);
  ReleaseDC(child, dc);

  report.Add(static_cast<long>(GetDlgCtrlID(child)));
  report.Tab();
  report.Add(name);
  report.Tab();
  // A picture static with no picture (a message box's icon when it has
  // none) shows nothing.
  const bool emptyPicture =
      lstrcmpiW(name, L"Static") == 0 &&
      ((style & SS_TYPEMASK) == SS_ICON || (style & SS_TYPEMASK) == SS_BITMAP) &&
      SendMessageW(child, STM_GETIMAGE,
                   (style & SS_TYPEMASK) == SS_ICON ? IMAGE_ICON : IMAGE_BITMAP, 0) == 0 &&
      SendMessageW(child, STM_GETICON, 0, 0) == 0;
  report.Add(IsWindowVisible(child) && !emptyPicture ? 1L : 0L);
  for (long value : {window.left, window.top, window.right, window.bottom, client.right,
                     client.bottom, extent.cx, extent.cy, static_cast<long>(metrics.tmHeight),
                     static_cast<long>(style), wrapped.cx, wrapped.cy}) {
    report.Tab();
    report.Add(value);
  }
  report.Add(L"\n");
}

void AnswerLayout(HWND dialog, HWND receiver) {
  static Report report;
  report.length = 0;
  report.text[0] = 0;
  const HDC screen = GetDC(nullptr);
  report.Add(L"dpi\t");
  report.Add(static_cast<long>(GetDeviceCaps(screen, LOGPIXELSY)));
  ReleaseDC(nullptr, screen);
  report.Tab();
  report.Add(static_cast<long>(WindowDpi(dialog)));
  report.Tab();
  report.Add(static_cast<long>(ThreadAwareness()));
  report.Add(L"\n");
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    MeasureChild(dialog, child, report);
  }
  Answer(receiver, dialog, kLayoutRequest, report);
}

// Reads a decimal number (with an optional '-') and moves past it and one
// separator.
long ReadNumber(const wchar_t*& at, const wchar_t* end) {
  bool negative = false;
  if (at < end && *at == L'-') {
    negative = true;
    ++at;
  }
  long value = 0;
  while (at < end && *at >= L'0' && *at <= L'9') value = value * 10 + (*at++ - L'0');
  if (at < end) ++at;
  return negative ? -value : value;
}

void Drop(HWND dialog, HWND receiver, const wchar_t* request, int chars) {
  const wchar_t* at = request;
  const wchar_t* end = request + chars;
  POINT point;
  point.x = ReadNumber(at, end);
  point.y = ReadNumber(at, end);
  // The rest is the list of paths, one per line: as a DROPFILES list each
  // ends with a NUL, and one more NUL ends the list.
  const int listChars = static_cast<int>(end - at);

  static Report report;
  report.length = 0;
  report.text[0] = 0;
  HWND target = WindowFromPoint(point);
  while (target && !(GetWindowLongW(target, GWL_EXSTYLE) & WS_EX_ACCEPTFILES)) {
    target = (GetWindowLongW(target, GWL_STYLE) & WS_CHILD) ? GetParent(target) : nullptr;
  }
  if (!target) {
    report.Add(L"refused");
    Answer(receiver, dialog, kDropRequest, report);
    return;
  }
  const SIZE_T bytes = sizeof(DROPFILES) + (static_cast<SIZE_T>(listChars) + 2) * sizeof(wchar_t);
  const HGLOBAL memory = GlobalAlloc(GHND, bytes);
  auto* files = static_cast<DROPFILES*>(GlobalLock(memory));
  files->pFiles = sizeof(DROPFILES);
  files->pt = point;
  ScreenToClient(target, &files->pt);
  files->fNC = FALSE;
  files->fWide = TRUE;
  auto* list = reinterpret_cast<wchar_t*>(files + 1);
  for (int i = 0; i < listChars; ++i) list[i] = at[i] == L'\n' ? L'\0' : at[i];
  GlobalUnlock(memory);
  PostMessageW(target, WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
  report.Add(L"dropped\t");
  report.Add(static_cast<long>(target == dialog ? 0 : GetDlgCtrlID(target)));
  Answer(receiver, dialog, kDropRequest, report);
}

void AnswerMenu(HWND dialog, HWND receiver) {
  static Report report;
  report.length = 0;
  report.text[0] = 0;
  const HMENU menu = GetSystemMenu(dialog, FALSE);
  report.Add(menu ? L"menu\n" : L"none");
  const int count = menu ? GetMenuItemCount(menu) : 0;
  for (int i = 0; i < count; ++i) {
    wchar_t text[256] = {};
    MENUITEMINFOW item{};
    item.cbSize = sizeof item;
    item.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING;
    item.dwTypeData = text;
    item.cch = 255;
    if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &item)) continue;
    report.Add(static_cast<long>(item.wID));
    report.Add((item.fType & MFT_SEPARATOR) ? L"\t1\t" : L"\t0\t");
    report.Add(text);
    report.Add(L"\n");
  }
  Answer(receiver, dialog, kMenuRequest, report);
}

void ChangeDpi(HWND dialog, HWND receiver, const wchar_t* request) {
  const wchar_t* at = request;
  const int dpi = static_cast<int>(ReadNumber(at, request + lstrlenW(request)));
  int from = WindowDpi(dialog);
  if (from == 0) {
    const HDC screen = GetDC(nullptr);
    from = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
  }
  RECT window;
  GetWindowRect(dialog, &window);
  // Where Windows would put it: on the new monitor's work area (here the
  // same screen), as far left and up as needed to fit.
  RECT work;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const int width = MulDiv(window.right - window.left, dpi, from);
  const int height = MulDiv(window.bottom - window.top, dpi, from);
  const int left = window.left + width > work.right ? work.right - width : window.left;
  const int top = window.top + height > work.bottom ? work.bottom - height : window.top;
  RECT suggested{left > work.left ? left : work.left, top > work.top ? top : work.top, 0, 0};
  suggested.right = suggested.left + width;
  suggested.bottom = suggested.top + height;
  SendMessageW(dialog, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
  static Report report;
  report.length = 0;
  report.text[0] = 0;
  report.Add(L"changed");
  Answer(receiver, dialog, kDpiRequest, report);
}

// The request text from the driver's shared memory; "" when there is none.
const wchar_t* RequestText(HANDLE& mapping, const wchar_t*& view) {
  mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, L"EmblemixTests.InProgramRequest");
  view = mapping ? static_cast<const wchar_t*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0))
                 : nullptr;
  return view ? view : L"";
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK
    EmblemixInProgramHook(int code, WPARAM wParam, LPARAM lParam) {
  static const UINT ask = RegisterWindowMessageW(L"EmblemixTests.InProgram");
  if (code == HC_ACTION && wParam == PM_REMOVE) {
    MSG* msg = reinterpret_cast<MSG*>(lParam);
    if (msg->message == ask) {
      const auto receiver = reinterpret_cast<HWND>(msg->wParam);
      if (static_cast<ULONG_PTR>(msg->lParam) == kLayoutRequest) {
        AnswerLayout(msg->hwnd, receiver);
      } else if (static_cast<ULONG_PTR>(msg->lParam) == kMenuRequest) {
        AnswerMenu(msg->hwnd, receiver);
      } else if (static_cast<ULONG_PTR>(msg->lParam) == kDropRequest ||
                 static_cast<ULONG_PTR>(msg->lParam) == kDpiRequest) {
        HANDLE mapping = nullptr;
        const wchar_t* view = nullptr;
        const wchar_t* text = RequestText(mapping, view);
        if (static_cast<ULONG_PTR>(msg->lParam) == kDropRequest) {
          Drop(msg->hwnd, receiver, text, lstrlenW(text));
        } else {
          ChangeDpi(msg->hwnd, receiver, text);
        }
        if (view) UnmapViewOfFile(view);
        if (mapping) CloseHandle(mapping);
      }
      msg->message = WM_NULL;
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}
