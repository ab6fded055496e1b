// The file chooser: the open-file dialog and the path edit.
#include "ui/file_chooser.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>

#include "base/utf.h"
#include "res/resource.h"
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
  SaveOption* option = nullptr;  // a check box under the name (IDD_SAVE_OPTION)
};

// The save dialog's name box: the combo box of the system's template (cmb13),
// or its edit (edt1).
constexpr int kNameCombo = 0x47C;
constexpr int kNameEdit = 0x480;

// The check box's label for the name the save dialog holds now.
void ShowOptionLabel(HWND child) {
  const auto* option = reinterpret_cast<const SaveOption*>(GetWindowLongPtrW(child, GWLP_USERDATA));
  wchar_t name[MAX_PATH] = {};
  SendMessageW(GetParent(child), CDM_GETSPEC, MAX_PATH, reinterpret_cast<LPARAM>(name));
  const std::wstring label = emblemix::Utf8ToWide(option->label(emblemix::WideToUtf8(name)));
  SetDlgItemTextW(child, IDC_SAVE_OPTION, label.c_str());
}

// The save dialog itself, watched for typing in its name box.
LRESULT CALLBACK WatchName(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                           DWORD_PTR child) {
  if (message == WM_COMMAND && (LOWORD(wParam) == kNameCombo || LOWORD(wParam) == kNameEdit) &&
      (HIWORD(wParam) == CBN_EDITCHANGE || HIWORD(wParam) == EN_CHANGE ||
       HIWORD(wParam) == CBN_SELCHANGE)) {
    const LRESULT result = DefSubclassProc(dialog, message, wParam, lParam);
    ShowOptionLabel(reinterpret_cast<HWND>(child));
    return result;
  }
  if (message == WM_NCDESTROY) RemoveWindowSubclass(dialog, WatchName, 1);
  return DefSubclassProc(dialog, message, wParam, lParam);
}

// The hook of the child dialog that holds the check box.
UINT_PTR CALLBACK OptionHook(HWND child, UINT message, WPARAM, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* option =
        reinterpret_cast<SaveOption*>(reinterpret_cast<OPENFILENAMEW*>(lParam)->lCustData);
    SetWindowLongPtrW(child, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(option));
    CheckDlgButton(child, IDC_SAVE_OPTION, option->checked ? BST_CHECKED : BST_UNCHECKED);
    SetWindowSubclass(GetParent(child), WatchName, 1, reinterpret_cast<DWORD_PTR>(child));
    return FALSE;  // the focus stays where the system's dialog puts it: the name
  }
  if (message != WM_NOTIFY) return FALSE;
  const auto* note = reinterpret_cast<const OFNOTIFYW*>(lParam);
  auto* option = reinterpret_cast<SaveOption*>(GetWindowLongPtrW(child, GWLP_USERDATA));
  switch (note->hdr.code) {
    case CDN_INITDONE:
    case CDN_SELCHANGE:
      ShowOptionLabel(child);
      break;
    case CDN_FILEOK:
      option->checked = IsDlgButtonChecked(child, IDC_SAVE_OPTION) == BST_CHECKED;
      break;
  }
  return FALSE;
}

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
  SaveOption before;
  if (d.option) {
    before = *d.option;
    ofn.Flags |= OFN_ENABLEHOOK | OFN_ENABLETEMPLATE;
    ofn.hInstance = win::App::Current().Instance();
    ofn.lpTemplateName = MAKEINTRESOURCEW(IDD_SAVE_OPTION);
    ofn.lpfnHook = OptionHook;
    ofn.lCustData = reinterpret_cast<LPARAM>(d.option);
  }
  const BOOL chosen = d.save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
  if (!chosen && d.option) *d.option = before;  // a cancel changes nothing
  return chosen ? emblemix::WideToUtf8(file) : std::string();
}

}  // namespace

std::string ChooseFileToSave(HWND owner, UINT titleId, UINT filterId,
                             const std::string& suggested) {
  return Run({owner, titleId, filterId, suggested, nullptr, L"bmp",
              OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_EXPLORER | OFN_PATHMUSTEXIST, true});
}

std::string ChooseFileToSave(HWND owner, UINT titleId, UINT filterId, const std::string& suggested,
                             SaveOption& option) {
  return Run({owner, titleId, filterId, suggested, nullptr, L"bmp",
              OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_EXPLORER | OFN_PATHMUSTEXIST, true,
              &option});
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
