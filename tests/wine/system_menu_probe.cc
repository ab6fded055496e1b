// A hook DLL that the Wine tests load into Emblemix.exe to read its dialog's
// system menu, which no other process can read. The driver hooks the
// dialog's thread with EmblemixReadSystemMenuHook (WH_GETMESSAGE) and posts
// the dialog the registered message "EmblemixTests.ReadSystemMenu" with its
// own receiving window in wParam; the hook answers with WM_COPYDATA holding
// one line per menu item: "<id>\t<separator 0/1>\t<text>\n" (UTF-16).
#include <windows.h>

namespace {

constexpr int kReportChars = 4096;

void Append(wchar_t* report, int& length, const wchar_t* text) {
  while (*text && length < kReportChars - 1) report[length++] = *text++;
  report[length] = 0;
}

void AppendNumber(wchar_t* report, int& length, unsigned value) {
  wchar_t digits[16];
  int count = 0;
  do {
    digits[count++] = static_cast<wchar_t>(L'0' + value % 10);
    value /= 10;
  } while (value && count < 15);
  wchar_t text[16];
  for (int i = 0; i < count; ++i) text[i] = digits[count - 1 - i];
  text[count] = 0;
  Append(report, length, text);
}

void AnswerWithSystemMenu(HWND dialog, HWND receiver) {
  static wchar_t report[kReportChars];
  int length = 0;
  report[0] = 0;
  HMENU menu = GetSystemMenu(dialog, FALSE);
  const int count = menu ? GetMenuItemCount(menu) : -1;
  for (int i = 0; i < count; ++i) {
    wchar_t text[256] = {};
    MENUITEMINFOW item{};
    item.cbSize = sizeof item;
    item.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STRING;
    item.dwTypeData = text;
    item.cch = 255;
    if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &item)) continue;
    AppendNumber(report, length, item.wID);
    Append(report, length, (item.fType & MFT_SEPARATOR) ? L"\t1\t" : L"\t0\t");
    Append(report, length, text);
    Append(report, length, L"\n");
  }
  COPYDATASTRUCT data{};
  data.dwData = count < 0 ? 0 : 1;  // 0: the dialog has no system menu
  data.cbData = static_cast<DWORD>((length + 1) * sizeof(wchar_t));
  data.lpData = report;
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(receiver, WM_COPYDATA, reinterpret_cast<WPARAM>(dialog),
                      reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, 5000, &ignored);
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK
    EmblemixReadSystemMenuHook(int code, WPARAM wParam, LPARAM lParam) {
  static const UINT ask = RegisterWindowMessageW(L"EmblemixTests.ReadSystemMenu");
  if (code == HC_ACTION && wParam == PM_REMOVE) {
    MSG* msg = reinterpret_cast<MSG*>(lParam);
    if (msg->message == ask) {
      AnswerWithSystemMenu(msg->hwnd, reinterpret_cast<HWND>(msg->wParam));
      msg->message = WM_NULL;
    }
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}
