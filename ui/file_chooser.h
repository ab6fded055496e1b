// FileChooser: one of the main dialog's file choosers, a "....." button that
// opens the system's open-file dialog and the read-only edit beside it that
// shows the chosen path. The chosen file is not opened here; the OK command
// checks it.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "ui/win/controls.h"

// Runs the system's save dialog owned by `owner` with the title and filter of
// the string table (filter: name|pattern|...) and `suggested` as the file
// name; the chosen full path, or "" when the user cancels. A name without
// an extension gets ".bmp"; an existing file is replaced only after the user
// says so.
std::string ChooseFileToSave(HWND owner, UINT titleId, UINT filterId, const std::string& suggested);

// A check box that the save dialog shows under the file name: its label
// for the name in the name box (updated as it changes), and whether it is
// checked, before and (once the dialog is closed with a name) after.
struct SaveOption {
  std::function<std::string(const std::string& name)> label;
  bool checked = false;
};
// ChooseFileToSave with `option` under the name.
std::string ChooseFileToSave(HWND owner, UINT titleId, UINT filterId, const std::string& suggested,
                             SaveOption& option);

// Runs the system's open dialog owned by `owner` with the title and filter
// of the string table; only an existing file may be chosen. The chosen full
// path, or "" when the user cancels.
std::string ChooseFileToOpen(HWND owner, UINT titleId, UINT filterId);

class FileChooser {
 public:
  // titleId and filterId name strings of the string table; the filter is
  // written as name|pattern|name|pattern.
  FileChooser(UINT titleId, UINT filterId) : titleId_(titleId), filterId_(filterId) {}

  void Attach(HWND dialog, int editId);
  const std::string& Path() const { return path_; }

  // Runs the open-file dialog, owned by the chooser's dialog, starting in
  // the current folder with the current path as the file name and the first
  // filter selected. On OK stores and shows the chosen full path. Cancel, or
  // a failure of the file dialog, changes nothing.
  void Choose();
  // Stores `path` and shows it in the edit with the caret at its start.
  void SetPath(const std::string& path);
  // Called after every change of the path.
  void OnChange(std::function<void()> changed) { changed_ = std::move(changed); }

 private:
  UINT titleId_;
  UINT filterId_;
  HWND dialog_ = nullptr;
  win::Edit edit_;
  std::string path_;
  std::function<void()> changed_;
};
