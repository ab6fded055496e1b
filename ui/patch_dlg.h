// CPatchDlg: the main dialog, the whole user interface. It holds the two
// chosen files, the logo number and the status line, runs the OK command
// (emblemix::InsertLogo) and is that command's host: failures come back as
// message boxes, success as the status text, and the advanced logo number.
//
// Message flow (messageMap in patch_dlg.cc):
//   WM_SYSCOMMAND              -> OnSysCommand (About item, else default)
//   WM_PAINT, WM_QUERYDRAGICON -> OnPaint, OnQueryDragIcon (the minimized icon)
//   OK / Enter                 -> OnInsertLogo (never closes the dialog)
//   "....." buttons            -> OnBrowsePicture, OnBrowseFirmware (file_choosers.cc)
//   number edit EN_CHANGE      -> OnChangeLogoNumber (logo_number.cc)
//   up-down UDN_DELTAPOS       -> OnSpinUp / OnSpinDown (logo_number.cc)
//   Cancel, Esc, close box     -> the base's OnCancel: the dialog and the program end
#pragma once

#include <string>

#include "engine/logo_insertion.h"
#include "ui/status_bar.h"
#include "ui/win/controls.h"
#include "ui/win/dialog.h"

class CPatchDlg : public win::Dialog, public emblemix::IPatchHost {
 public:
  CPatchDlg();

  // emblemix::IPatchHost
  void ShowMessage(const std::string& text) override;
  void SetStatusText(const std::string& text) override;
  void SetLogoNumber(int n) override;

 protected:
  BOOL OnInitDialog() override;
  void AttachControls() override;
  bool Route(win::Message& m) override;

 private:
  static const win::MapEntry<CPatchDlg> messageMap[];

  void ShowLogoNumber();
  void InitControlState();
  void AppendAboutItem();
  void OnSysCommand(win::Message& m);
  void OnPaint(win::Message& m);
  void OnQueryDragIcon(win::Message& m);
  void OnInsertLogo();

  // logo_number.cc
  void OnChangeLogoNumber();
  void OnSpinDeltaPos(win::Message& m);
  void OnSpinUp();
  void OnSpinDown();

  // file_choosers.cc
  void OnBrowsePicture();
  void OnBrowseFirmware();
  void ChooseFile(const char* filterName, const char* filterPattern, const char* title,
                  std::string& path, const win::Edit& edit);

  HICON m_hIcon;
  int m_nLogoNumber = 1;  // 1 to 12; OnInitDialog sets it again
  std::string m_strPicturePath;
  std::string m_strFirmwarePath;
  win::Edit m_editFirmware;
  win::Edit m_editPicture;
  win::Edit m_editNumber;
  CSbarctrl1 m_statusBar;
  win::Font m_labelFont;  // Tahoma 8.25 pt, Cyrillic: the three labels
};
