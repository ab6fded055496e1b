// Message boxes of the program: every box is captioned with the application
// title, and this is the one place that shows an error that left a handler.
#pragma once

#include <windows.h>

#include <string>

namespace win {

// A modal box owned by `owner` with `text` and the buttons and icon of `type`,
// captioned with the application title. Returns the button pressed.
int ShowMessageBox(HWND owner, const std::string& text, UINT type);

// Shows an error that left a handler: a stop box with its text. The dialog
// that ran the handler stays open.
void ReportError(HWND owner, const std::string& text);

// The system's sentence for a Win32 error code, followed by the code, e.g.
// "Access is denied. (error 5)".
std::string SystemErrorText(DWORD error);

}  // namespace win
