// The file chooser: the open-file dialog and the path edit.
#include "ui/file_chooser.h"

#include <commdlg.h>

#include <algorithm>

#include "base/utf.h"
#include "ui/win/app.h"

namespace {

// A filter of the string table as the file dialogs take it: pairs of name
// and pattern, each followed by a NUL; c_str() adds the NUL that ends it.
std::wstring LoadFilter(UINT id) {
  std::wstring filter = emblemix::Utf8ToWide(win::LoadText(id));
  std::replace(filter.begin(), filter.end(), L'|', L'\0');
  filter += L'\0';
  return filter;
}

// What a file dialog starts with and how it behaves.
struct FileDialog {
  HWND owner;
  UINT titleId;
  UINT filterId;
  std::string name;          // the initial file name
  const wchar_t* folder;     // the initial folder, or null
  const wchar_t* extension;  // added to a name without one, or null
  DWORD flags;
  bool save;
};

// Runs the system's open or save dialog, the first filter selected; the
// chosen full path, or "" on Cancel or a failure of the dialog.
std::string Run(const FileDialog& d) {
  const std::wstring filter = LoadFilter(d.filterId);
  // A chosen path always fits the buffer again (it came from one of this
  // size); anything longer starts with an empty name instead.
  wchar_t file[MAX_PATH] = {};
  const std::wstring initial = emblemix::Utf8ToWide(d.name);
  if (initial.size() < MAX_PATH) std::copy(initial.begin(), initial.end(), file);
  const std::wstring caption = emblemix::Utf8ToWide(win::LoadText(d.titleId));
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = d.owner;
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file;
  ofn.nMaxFile = MAX_PATH;
  ofn.lpstrInitialDir = d.folder;
  ofn.lpstrTitle = caption.c_str();
  ofn.lpstrDefExt = d.extension;
  ofn.Flags = d.flags;
  const BOOL chosen = d.save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
  return chosen ? emblemix::WideToUtf8(file) : std::string();
}

}  // namespace

std::string ChooseFileToSave(HWND owner, UINT titleId, UINT filterId,
                             const std::string& suggested) {
  return Run({owner, titleId, filterId, suggested, nullptr, L"bmp",
              OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_EXPLORER | OFN_PATHMUSTEXIST, true});
}

std::string ChooseFileToOpen(HWND owner, UINT titleId, UINT filterId) {
  return Run({owner, titleId, filterId, "", nullptr, nullptr,
              OFN_HIDEREADONLY | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST, false});
}

void FileChooser::Attach(HWND dialog, int editId) {
  dialog_ = dialog;
  edit_.Attach(dialog, editId);
}

void FileChooser::SetPath(const std::string& path) {
  path_ = path;
  edit_.SetSel(0, -1);
  edit_.ReplaceSel(path_);
  edit_.SetSel(0, 0);
  if (changed_) changed_();
}

void FileChooser::Choose() {
  // No hook procedure: the dialog needs no customisation. Without
  // OFN_FILEMUSTEXIST / OFN_PATHMUSTEXIST a typed name is returned as it is.
  const std::string chosen = Run({dialog_, titleId_, filterId_, path_, L".", nullptr,
                                  OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_EXPLORER, false});
  if (!chosen.empty()) SetPath(chosen);
}
