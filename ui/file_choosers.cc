// The two file choosers: each "....." button opens the system's open-file
// dialog and, on OK, stores the chosen full path and shows it in the
// read-only edit beside the button. The chosen file is not opened here; the
// OK command checks it.
#include "ui/patch_dlg.h"

#include <commdlg.h>

#include <algorithm>

#include "engine/utf.h"

namespace {

constexpr char kAllFilesName[] = "Все файлы ( *.* )";
constexpr char kAllFilesPattern[] = "*.*";

}  // namespace

void CPatchDlg::OnBrowsePicture() {
  ChooseFile("Файлы рисунков ( *.bmp )", "*.bmp", "Выбор файла рисунка", m_strPicturePath,
             m_editPicture);
}

void CPatchDlg::OnBrowseFirmware() {
  ChooseFile("Файлы данных ( *.dat )", "*.dat", "Выбор файла прошивки", m_strFirmwarePath,
             m_editFirmware);
}

// Runs the open-file dialog, owned by this dialog, starting in the current
// folder with `path` as the file name and the first filter selected. On OK
// stores the full path in `path` and writes it to `edit` with the caret at
// its start. Cancel, or a failure of the file dialog, changes nothing.
void CPatchDlg::ChooseFile(const char* filterName, const char* filterPattern, const char* title,
                           std::string& path, const win::Edit& edit) {
  // Pairs of name and pattern, each followed by a NUL; c_str() adds the NUL
  // that ends the list.
  std::wstring filter;
  for (const char* piece : {filterName, filterPattern, kAllFilesName, kAllFilesPattern}) {
    filter += emblemix::Utf8ToWide(piece);
    filter += L'\0';
  }
  // A chosen path always fits the buffer again (it came from one of this
  // size); anything longer would start with an empty name instead.
  wchar_t file[MAX_PATH] = {};
  const std::wstring initial = emblemix::Utf8ToWide(path);
  if (initial.size() < MAX_PATH) std::copy(initial.begin(), initial.end(), file);
  const std::wstring caption = emblemix::Utf8ToWide(title);

  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = Handle();
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file;
  ofn.nMaxFile = MAX_PATH;
  ofn.lpstrInitialDir = L".";
  ofn.lpstrTitle = caption.c_str();
  // No hook procedure: the dialog needs no customisation. Without
  // OFN_FILEMUSTEXIST / OFN_PATHMUSTEXIST a typed name is returned as it is.
  ofn.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_EXPLORER;
  if (!GetOpenFileNameW(&ofn)) return;

  path = emblemix::WideToUtf8(file);
  edit.SetSel(0, -1);
  edit.ReplaceSel(path);
  edit.SetSel(0, 0);
}
