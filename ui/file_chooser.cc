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
  std::wstring filter = emblemix::Utf8ToWide(win::App::Current().LoadText(id));
  std::replace(filter.begin(), filter.end(), L'|', L'\0');
  filter += L'\0';
  return filter;
}

}  // namespace

std::string ChooseFileToSave(HWND owner, UINT titleId, UINT filterId, const std::string& suggested) {
  const std::wstring filter = LoadFilter(filterId);
  wchar_t file[MAX_PATH] = {};
  const std::wstring initial = emblemix::Utf8ToWide(suggested);
  if (initial.size() < MAX_PATH) std::copy(initial.begin(), initial.end(), file);
  const std::wstring caption = emblemix::Utf8ToWide(win::App::Current().LoadText(titleId));
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file;
  ofn.nMaxFile = MAX_PATH;
  ofn.lpstrTitle = caption.c_str();
  ofn.lpstrDefExt = L"bmp";
  ofn.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_EXPLORER | OFN_PATHMUSTEXIST;
  if (!GetSaveFileNameW(&ofn)) return {};
  return emblemix::WideToUtf8(file);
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
  const std::wstring filter = LoadFilter(filterId_);
  // A chosen path always fits the buffer again (it came from one of this
  // size); anything longer would start with an empty name instead.
  wchar_t file[MAX_PATH] = {};
  const std::wstring initial = emblemix::Utf8ToWide(path_);
  if (initial.size() < MAX_PATH) std::copy(initial.begin(), initial.end(), file);
  const std::wstring caption = emblemix::Utf8ToWide(win::App::Current().LoadText(titleId_));

  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof(ofn);
  ofn.hwndOwner = dialog_;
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
  SetPath(emblemix::WideToUtf8(file));
}
