// Files dropped on the main dialog (WM_DROPFILES) and named on its command
// line: the Win32 side of file_roles.h. The dialog accepts dropped files
// (DragAcceptFiles); the handler reads the drop, finds whether it landed on
// a path edit and lets file_roles.h decide which file becomes what.
#pragma once

#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

#include "job/file_roles.h"

namespace win {

// What `path` names, with the full path the dialog shows for it (as the
// open-file dialog gives it); a path that names nothing keeps its unknown
// size and is still resolved.
emblemix::OfferedFile DescribeFile(const std::string& path);

// Reads a drop and ends it (DragFinish): the files the dialog takes, by
// where they were dropped: on the control `firmwareEditId`, on
// `pictureEditId`, or elsewhere on `dialog`.
emblemix::FileChoice TakeDroppedFiles(HWND dialog, HDROP drop, int firmwareEditId,
                                      int pictureEditId);

}  // namespace win
