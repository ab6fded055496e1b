// The main dialog: start, the OK command, the outcome display, the About item
// and the icon while minimized.
#include "ui/patch_dlg.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>

#include "base/fill_in.h"
#include "base/utf.h"
#include "engine/logo_slots.h"
#include "engine/output_check.h"
#include "res/resource.h"
#include "ui/about_dlg.h"
#include "ui/converter_dlg.h"
#include "ui/file_drop.h"
#include "ui/output_guard.h"
#include "ui/text_logo_dlg.h"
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
    win::OnMessage(WM_DROPFILES, &CPatchDlg::OnDropFiles),
    win::OnMessage(WM_DRAWITEM, &CPatchDlg::OnDrawItem),
    win::OnMessage(WM_DPICHANGED, &CPatchDlg::OnDpiChanged),
    win::OnCommand(IDC_SLOT_STRIP, STN_CLICKED, &CPatchDlg::OnSlotClicked),
    win::OnCommand(IDC_EXTRACT, BN_CLICKED, &CPatchDlg::OnExtract),
    win::OnCommand(IDC_CONVERT, BN_CLICKED, &CPatchDlg::OnConvert),
    win::OnCommand(IDC_TEXT_LOGO, BN_CLICKED, &CPatchDlg::OnTextLogo),
};

bool CPatchDlg::Route(win::Message& m) { return win::RouteByMap(*this, messageMap, m); }

CPatchDlg::CPatchDlg()
    : win::Dialog(IDD_MAIN),
      m_firmware(IDS_FIRMWARE_CHOOSER_TITLE, IDS_FIRMWARE_CHOOSER_FILTER),
      m_picture(IDS_PICTURE_CHOOSER_TITLE, IDS_PICTURE_CHOOSER_FILTER) {
  m_hIcon = LoadIconW(win::App::Current().Instance(), MAKEINTRESOURCEW(IDR_MAINFRAME));
}

void CPatchDlg::AttachControls() {
  m_firmware.Attach(Handle(), IDC_FIRMWARE_PATH);
  m_picture.Attach(Handle(), IDC_PICTURE_PATH);
  m_logoNumber.Attach(Handle(), IDC_LOGO_NUMBER, IDC_NUMBER_SPIN);
  m_statusBar.Attach(Handle(), IDC_STATUSBAR);
  m_pane.Attach(Handle());
  // The pane follows every change of the three inputs, however it comes.
  m_firmware.OnChange([this] { m_pane.ShowFirmware(m_firmware.Path()); });
  m_picture.OnChange([this] { m_pane.ShowPicture(m_picture.Path()); });
  m_logoNumber.OnChange([this] { m_pane.ShowNumber(m_logoNumber.Value()); });
}

BOOL CPatchDlg::OnInitDialog() {
  win::Dialog::OnInitDialog();  // attaches the controls
  m_startDpi = win::WindowDpi(Handle());
  m_startFont = reinterpret_cast<HFONT>(SendMessageW(Handle(), WM_GETFONT, 0, 0));
  m_template = win::ReadTemplateItems(IDD_MAIN);
  win::TakeOverDpiChanges(Handle());
  InitControlState();
  RECT window;
  GetWindowRect(Handle(), &window);
  win::SetClientSize(Handle(), {window.left, window.top}, LayOut(m_startDpi), m_startDpi);
  AppendAboutItem();
  SendMessageW(Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
  SendMessageW(Handle(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

  m_logoNumber.Reset();
  TakeStartArguments();
  DragAcceptFiles(Handle(), TRUE);
  return TRUE;
}

// The controls' own initial state: the labels' font and an empty status
// line (set, so that WM_GETTEXT answers "").
void CPatchDlg::InitControlState() {
  m_labelFont.Create("Tahoma", 165, RUSSIAN_CHARSET, VARIABLE_PITCH, m_startDpi);
  for (int id : {IDC_LABEL_FIRMWARE, IDC_LABEL_NUMBER, IDC_LABEL_PICTURE}) {
    win::Control label;
    label.Attach(Handle(), id);
    m_labelFont.ApplyTo(label);
  }
  m_statusBar.SetText("");
}

// Every control gets the dialog's font made for `dpi`, the labels theirs;
// the old fonts go once no control uses them. A font that cannot be made
// leaves the controls with the one they have.
void CPatchDlg::ApplyFonts(int dpi) {
  win::Font dialogFont;
  dialogFont.CreateScaled(m_startFont, dpi, m_startDpi);
  win::Font labelFont;
  labelFont.Create("Tahoma", 165, RUSSIAN_CHARSET, VARIABLE_PITCH, dpi);
  for (HWND child = GetWindow(Handle(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    const int id = GetDlgCtrlID(child);
    const bool label =
        id == IDC_LABEL_FIRMWARE || id == IDC_LABEL_NUMBER || id == IDC_LABEL_PICTURE;
    const HFONT font = label ? labelFont.Handle() : dialogFont.Handle();
    if (font != nullptr) SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  }
  if (dialogFont.Handle() != nullptr) m_dialogFont = std::move(dialogFont);
  if (labelFont.Handle() != nullptr) m_labelFont = std::move(labelFont);
}

// Places every control for `dpi` and returns the client size that holds
// them: the template's controls where the template puts them, in the dialog
// units of the dialog's font; the spin beside its edit and as tall; the
// preview pane from the template's place of its first label on, in whole
// screen pixels a dot (slot_preview.h); the status bar along the bottom,
// under the pane when the pane is taller than the template allows.
SIZE CPatchDlg::LayOut(int dpi) {
  const HFONT font = m_dialogFont.Handle() != nullptr ? m_dialogFont.Handle() : m_startFont;
  const SIZE base = win::DialogBaseUnits(font);
  RECT status{};
  int statusMargin = 0;  // dialog units around the status bar
  RECT numberEdit{};
  RECT paneStart{};
  RECT spin{};
  LONG right = 0;
  for (const win::TemplateItem& item : m_template) {
    const RECT place = win::DialogUnitsToPixels(item.dialogUnits, base);
    SetWindowPos(GetDlgItem(Handle(), item.id), nullptr, place.left, place.top,
                 place.right - place.left, place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
    if (item.id == IDC_STATUSBAR) {
      status = place;
      statusMargin = item.dialogUnits.left;
      continue;
    }
    if (item.id == IDC_LOGO_NUMBER) numberEdit = place;
    if (item.id == IDC_NUMBER_SPIN) spin = place;
    if (item.id == IDC_SLOT_NOW_LABEL) paneStart = place;
    right = std::max(right, place.right);
  }
  SetWindowPos(GetDlgItem(Handle(), IDC_NUMBER_SPIN), nullptr, spin.left, numberEdit.top,
               spin.right - spin.left, numberEdit.bottom - numberEdit.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  const POINT paneEnd = m_pane.LayOut({paneStart.left, paneStart.top}, dpi, font);
  const LONG margin = status.left;
  const LONG width = std::max(right, paneEnd.x) + margin;
  const LONG statusTop = std::max(status.top, paneEnd.y + win::ScaleToDpi(8, dpi));
  SetWindowPos(GetDlgItem(Handle(), IDC_STATUSBAR), nullptr, margin, statusTop, width - 2 * margin,
               status.bottom - status.top, SWP_NOZORDER | SWP_NOACTIVATE);
  return SIZE{width, statusTop + (status.bottom - status.top) + MulDiv(statusMargin, base.cy, 8)};
}

// WM_DPICHANGED: the dialog now shows on a monitor of another DPI. Fonts
// and layout are made for it, and the window keeps the top left corner
// that Windows suggests.
void CPatchDlg::OnDpiChanged(win::Message& m) {
  const int dpi = LOWORD(m.wParam);
  const auto* suggested = reinterpret_cast<const RECT*>(m.lParam);
  ApplyFonts(dpi);
  win::SetClientSize(Handle(), {suggested->left, suggested->top}, LayOut(dpi), dpi);
  InvalidateRect(Handle(), nullptr, TRUE);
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
void CPatchDlg::OnInsertLogo(win::Message&) {
  // After every OK, whatever its outcome, the pane shows the files anew.
  struct RefreshPane {
    CPatchDlg& dlg;
    ~RefreshPane() { dlg.m_pane.ShowFirmware(dlg.m_firmware.Path()); }
  } refresh{*this};
  emblemix::InsertOptions options;
  options.keepBackup = IsDlgButtonChecked(Handle(), IDC_KEEP_BACKUP) == BST_CHECKED;
  const std::string picture = m_picture.Path();
  // A picture that OK would write over (its ...new.dat, its backup) is
  // refused before anything is written.
  if (emblemix::InputInsertWouldWrite(m_firmware.Path(), {picture}, options.keepBackup,
                                      emblemix::NativeFileSystem())) {
    m_statusBar.SetText("");
    ShowMessageBox(
        emblemix::FillIn(win::App::Current().LoadText(IDS_MSG_PICTURE_IS_OUTPUT), {picture}),
        MB_OK);
    return;
  }
  emblemix::InsertLogo(m_firmware.Path(), picture, m_logoNumber.Value(), *this,
                       emblemix::NativeFileSystem(), options);
}

void CPatchDlg::OnDrawItem(win::Message& m) {
  m.handled = m_pane.Draw(*reinterpret_cast<const DRAWITEMSTRUCT*>(m.lParam));
  m.result = m.handled;
}

// A click on a thumbnail sets the logo number as the spin does.
void CPatchDlg::OnSlotClicked(win::Message&) {
  const DWORD at = GetMessagePos();
  const int n = m_pane.SlotAtScreenPoint({GET_X_LPARAM(at), GET_Y_LPARAM(at)});
  if (n != 0) m_logoNumber.Show(n);
}

// Saves slot N of the shown firmware as a picture, through the system's
// save dialog; a file error is shown by the dialog base.
void CPatchDlg::OnExtract(win::Message&) {
  if (!m_pane.Slots()) return;
  const int n = m_logoNumber.Value();
  const std::string suggested = "slot" + std::to_string(n) + ".bmp";
  const std::string path =
      ChooseFileToSave(Handle(), IDS_EXTRACT_TITLE, IDS_EXTRACT_FILTER, suggested);
  if (path.empty() || !MayWriteOutput(Handle(), m_firmware.Path(), path)) return;
  const emblemix::LogoPictureBytes bmp =
      emblemix::MakeLogoPicture((*m_pane.Slots())[static_cast<std::size_t>(n - 1)]);
  emblemix::WriteFileAtomically(path, bmp);
}

// Converts the chosen picture when it does not fit, else one chosen in the
// open-file dialog; a saved logo is then chosen as the picture chooser
// would, and the pane follows.
void CPatchDlg::OnConvert(win::Message&) {
  const std::string source =
      m_pane.PictureUnfit() ? m_picture.Path() : ChoosePictureToConvert(Handle());
  if (source.empty()) return;
  const std::string saved = RunConverter(Handle(), source);
  if (!saved.empty()) m_picture.SetPath(saved);
}

// The text logo dialog; a saved logo is chosen as a converted one is.
void CPatchDlg::OnTextLogo(win::Message&) {
  const std::string saved = RunTextConverter(Handle());
  if (!saved.empty()) m_picture.SetPath(saved);
}

void CPatchDlg::OnBrowsePicture(win::Message&) { m_picture.Choose(); }

void CPatchDlg::OnBrowseFirmware(win::Message&) { m_firmware.Choose(); }

void CPatchDlg::OnChangeLogoNumber(win::Message&) { m_logoNumber.OnTextChanged(); }

void CPatchDlg::OnSpinDeltaPos(win::Message& m) {
  m.result = m_logoNumber.OnDeltaPos(*reinterpret_cast<const NMUPDOWN*>(m.lParam));
}

// A drop: the files go to the choosers as if chosen there.
void CPatchDlg::OnDropFiles(win::Message& m) {
  TakeFiles(win::TakeDroppedFiles(Handle(), reinterpret_cast<HDROP>(m.wParam), IDC_FIRMWARE_PATH,
                                  IDC_PICTURE_PATH));
}

// Emblemix.exe [FIRMWARE] [PICTURE] [NUMBER] fills the dialog at start;
// what does not fit is ignored (file_roles.h).
void CPatchDlg::TakeStartArguments() {
  const emblemix::StartArguments start =
      emblemix::ReadStartArguments(win::App::Current().Arguments(), win::DescribeFile);
  TakeFiles(start.files);
  if (start.number) m_logoNumber.Show(*start.number);
}

void CPatchDlg::TakeFiles(const emblemix::FileChoice& files) {
  if (files.firmware) m_firmware.SetPath(*files.firmware);
  if (files.picture) m_picture.SetPath(*files.picture);
}

void CPatchDlg::Started(int n) {
  m_logoNumber.Show(n);
  m_statusBar.SetText("");
}

void CPatchDlg::Refused(emblemix::Rejection why) {
  UINT id = IDS_MSG_BAD_FIRMWARE;
  switch (why) {
    case emblemix::Rejection::BadFirmware:
      id = IDS_MSG_BAD_FIRMWARE;
      break;
    case emblemix::Rejection::NoLogoSupport:
      id = IDS_MSG_NO_LOGO_SUPPORT;
      break;
    case emblemix::Rejection::BadPicture:
      id = IDS_MSG_BAD_PICTURE;
      break;
    case emblemix::Rejection::NoOutputFile:
      id = IDS_MSG_NO_OUTPUT_FILE;
      break;
    case emblemix::Rejection::WrittenFileBad:
      id = IDS_MSG_WRITTEN_FILE_BAD;
      break;
  }
  ShowMessageBox(win::App::Current().LoadText(id), MB_OK);
}

void CPatchDlg::Written(emblemix::Destination where, int next) {
  m_logoNumber.Show(next);
  m_statusBar.SetText(win::App::Current().LoadText(where == emblemix::Destination::OverSource
                                                       ? IDS_STATUS_OVER_SOURCE
                                                       : IDS_STATUS_BESIDE_SOURCE));
}
