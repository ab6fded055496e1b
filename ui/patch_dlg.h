// CPatchDlg: the main dialog, the whole user interface. It holds the two
// chosen files, the logo number and the status line, runs the OK command
// (emblemix::InsertLogo) and shows what that command reports (its
// IPatchHost events): a refusal as a message box, the new firmware as the
// status text and the advanced logo number.
//
// Message flow (messageMap in patch_dlg.cc):
//   WM_SYSCOMMAND              -> OnSysCommand (About item, else default)
//   WM_PAINT, WM_QUERYDRAGICON -> OnPaint, OnQueryDragIcon (the minimized icon)
//   OK / Enter                 -> OnInsertLogo (never closes the dialog)
//   "....." buttons            -> OnBrowsePicture, OnBrowseFirmware (FileChooser)
//   number edit EN_CHANGE      -> OnChangeLogoNumber (LogoNumberInput)
//   up-down UDN_DELTAPOS       -> OnSpinDeltaPos (LogoNumberInput)
//   WM_DROPFILES               -> OnDropFiles (files dropped on the dialog, file_drop.h)
//   WM_DRAWITEM                -> OnDrawItem (the preview pane's pictures, slot_preview.h)
//   WM_DPICHANGED              -> OnDpiChanged (fonts and layout for the new DPI)
//   strip STN_CLICKED          -> OnSlotClicked (sets the number as the spin does)
//   "Извлечь..."               -> OnExtract (saves slot N as a picture)
//   "Преобразовать рисунок..." -> OnConvert (converter_dlg.h; the saved logo
//                                 becomes the chosen picture)
//   "Из текста..."             -> OnTextLogo (text_logo_dlg.h, likewise)
//   Cancel, Esc, close box     -> the base's OnCancel: the dialog and the program end
#pragma once

#include <string>
#include <vector>

#include "engine/logo_insertion.h"
#include "job/file_roles.h"
#include "ui/file_chooser.h"
#include "ui/logo_number_input.h"
#include "ui/slot_preview.h"
#include "ui/status_bar.h"
#include "ui/win/controls.h"
#include "ui/win/dialog.h"
#include "ui/win/dpi.h"

class CPatchDlg : public win::Dialog, public emblemix::IPatchHost {
 public:
  CPatchDlg();

  // emblemix::IPatchHost: the texts come from the string table.
  // The OK command's events, shown in the seed's steps: the number and an
  // empty status line, then a message box, or the next number and the
  // status text.
  void Started(int n) override;
  void Refused(emblemix::Rejection why) override;
  void Written(emblemix::Destination where, int next) override;

 protected:
  BOOL OnInitDialog() override;
  void AttachControls() override;
  bool Route(win::Message& m) override;

 private:
  static const win::MapEntry<CPatchDlg> messageMap[];

  void InitControlState();
  void ApplyFonts(int dpi);
  SIZE LayOut(int dpi);
  void OnDpiChanged(win::Message& m);
  void AppendAboutItem();
  void OnSysCommand(win::Message& m);
  void OnPaint(win::Message& m);
  void OnQueryDragIcon(win::Message& m);
  void OnInsertLogo(win::Message& m);
  void OnBrowsePicture(win::Message& m);
  void OnBrowseFirmware(win::Message& m);
  void OnChangeLogoNumber(win::Message& m);
  void OnSpinDeltaPos(win::Message& m);
  void OnDropFiles(win::Message& m);
  void TakeStartArguments();
  void TakeFiles(const emblemix::FileChoice& files);
  void OnDrawItem(win::Message& m);
  void OnSlotClicked(win::Message& m);
  void OnExtract(win::Message& m);
  void OnConvert(win::Message& m);
  void OnTextLogo(win::Message& m);

  HICON m_hIcon;
  FileChooser m_firmware;
  FileChooser m_picture;
  LogoNumberInput m_logoNumber;
  CSbarctrl1 m_statusBar;
  SlotPreviewPane m_pane;
  win::Font m_labelFont;  // Tahoma 8.25 pt, Cyrillic: the three labels
  // The dialog's font after a change of DPI (before one, the dialog
  // manager's own, made at m_startDpi); the controls' places in the template.
  win::Font m_dialogFont;
  HFONT m_startFont = nullptr;
  int m_startDpi = 96;
  std::vector<win::TemplateItem> m_template;
};
