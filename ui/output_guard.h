// The dialogs' side of the check every written file passes first: an output
// that would destroy the command's input or a firmware is refused with a
// stop box, before anything is written.
#pragma once

#include <windows.h>

#include <string>

// True when `output` may be written by a command that reads `input` (""
// for a command that reads no file); else
// shows why in a stop box owned by `owner` and returns false. An output that
// is no file to write (a device, a folder, a read-only file) raises
// emblemix::FileError, which the dialog base shows.
bool MayWriteOutput(HWND owner, const std::string& input, const std::string& output);
