// The main dialog: start, the OK command, the outcome display, the About item
// and the icon while minimized.
#include "ui/patch_dlg.h"

#include <commctrl.h>

#include "engine/utf.h"
#include "res/resource.h"
#include "ui/about_dlg.h"
#include "ui/win/app.h"

const win::MapEntry<CPatchDlg> CPatchDlg::messageMap[] = {
    win::OnMessage(WM_SYSCOMMAND, &CPatchDlg::OnSysCommand),
    win::OnMessage(WM_PAINT, &CPatchDlg::OnPaint),
    win::OnMessage(WM_QUERYDRAGICON, &CPatchDlg::OnQueryDragIcon),
    win::OnCommand(IDOK, BN_CLICKED, &CPatchDlg::OnInsertLogo),
    win::OnCommand(IDC_BROWSE_PICTURE, BN_CLICKED, &CPatchDlg::OnBrowsePicture),
    win::OnCommand(IDC_BROWSE_FIRMWARE, BN_CLICKED, &CPatchDlg::OnBrowseFirmware),
    win::OnCommand(IDC_LOGO_NUMBER, EN_CHANGE, &CPatchDlg::OnChangeLogoNumber),
    win::OnNotify(IDC_NUMBER_SPIN, UDN_DELTAPOS, &CPatchDlg::OnSpinDeltaPos),
};

bool CPatchDlg::Route(win::Message& m) { return win::RouteByMap(*this, messageMap, m); }

CPatchDlg::CPatchDlg() : win::Dialog(IDD_MAIN) {
  m_hIcon = LoadIconW(win::App::Current().Instance(), MAKEINTRESOURCEW(IDR_MAINFRAME));
}

void CPatchDlg::AttachControls() {
  m_editFirmware.Attach(Handle(), IDC_FIRMWARE_PATH);
  m_editPicture.Attach(Handle(), IDC_PICTURE_PATH);
  m_editNumber.Attach(Handle(), IDC_LOGO_NUMBER);
  m_statusBar.Attach(Handle(), IDC_STATUSBAR);
}

BOOL CPatchDlg::OnInitDialog() {
  win::Dialog::OnInitDialog();  // attaches the controls
  InitControlState();
  AppendAboutItem();
  SendMessageW(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
  SendMessageW(Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

  m_nLogoNumber = 1;
  m_editNumber.SetSel(0, -1);
  m_editNumber.ReplaceSel("1");  // EN_CHANGE: OnChangeLogoNumber stores 1
  return TRUE;
}

// The controls' own initial state: the labels' font; the up-down control's
// range and position, set once and never read (only its clicks count, and as
// OnSpinDeltaPos keeps the position in the middle, both arrows always look
// and act alive); an empty status line (set, so that WM_GETTEXT answers "").
void CPatchDlg::InitControlState() {
  m_labelFont.Create("Tahoma", 165, RUSSIAN_CHARSET, VARIABLE_PITCH);
  for (int id : {IDC_LABEL_FIRMWARE, IDC_LABEL_NUMBER, IDC_LABEL_PICTURE}) {
    win::Control label;
    label.Attach(Handle(), id);
    m_labelFont.ApplyTo(label);
  }
  SendDlgItemMessageW(Handle(), IDC_NUMBER_SPIN, UDM_SETRANGE32, 0, 100);
  SendDlgItemMessageW(Handle(), IDC_NUMBER_SPIN, UDM_SETPOS32, 0, 50);
  m_statusBar.SetText("");
}

// A separator and "&About Emblemix..." (IDM_ABOUTBOX) at the end of the
// system menu; nothing when there is no system menu or no such string.
void CPatchDlg::AppendAboutItem() {
  const HMENU menu = GetSystemMenu(Handle(), FALSE);
  if (menu == nullptr) return;
  const std::string about = win::App::Current().LoadText(IDS_ABOUTBOX);
  if (about.empty()) return;
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, IDM_ABOUTBOX, emblemix::Utf8ToWide(about).c_str());
}

// Writes m_nLogoNumber into the number edit, replacing its whole text, with
// the caret after the number. The edit's EN_CHANGE reads it back.
void CPatchDlg::ShowLogoNumber() {
  std::string text;
  if (m_nLogoNumber / 10 != 0) text += '1';
  text += static_cast<char>('0' + m_nLogoNumber % 10);
  m_editNumber.SetSel(0, -1);
  m_editNumber.ReplaceSel(text);
}

// Ids 16 to 31 open the About box; every other system command gets the
// default handling (move, minimize, close...).
void CPatchDlg::OnSysCommand(win::Message& m) {
  if ((m.wParam & 0xFFF0) == IDM_ABOUTBOX) {
    CAboutDlg about;
    about.DoModal();
  } else {
    m.handled = false;
  }
}

// While minimized the dialog draws its icon in the middle of its client
// area; otherwise painting is the system's.
void CPatchDlg::OnPaint(win::Message& m) {
  if (!IsIconic(Handle())) {
    m.handled = false;
    return;
  }
  PAINTSTRUCT paint;
  const HDC dc = BeginPaint(Handle(), &paint);
  SendMessageW(Handle(), WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  const int cx = GetSystemMetrics(SM_CXICON);
  const int cy = GetSystemMetrics(SM_CYICON);
  RECT client;
  GetClientRect(Handle(), &client);
  const int x = (client.right - client.left - cx + 1) / 2;
  const int y = (client.bottom - client.top - cy + 1) / 2;
  DrawIcon(dc, x, y, m_hIcon);
  EndPaint(Handle(), &paint);
}

void CPatchDlg::OnQueryDragIcon(win::Message& m) { m.result = reinterpret_cast<LRESULT>(m_hIcon); }

// The OK command. A FileError leaves it and is shown by the dialog base; the
// dialog stays open whatever happens.
void CPatchDlg::OnInsertLogo() {
  emblemix::InsertLogo(m_strFirmwarePath, m_strPicturePath, m_nLogoNumber, *this);
}

void CPatchDlg::ShowMessage(const std::string& text) { ShowMessageBox(text, MB_OK); }

void CPatchDlg::SetStatusText(const std::string& text) { m_statusBar.SetText(text); }

void CPatchDlg::SetLogoNumber(int n) {
  m_nLogoNumber = n;
  ShowLogoNumber();
}
