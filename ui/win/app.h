// The application object: the program's one instance, its module handle, its
// title and its main window. The program derives its own application class
// from App and defines InitInstance, which does all of the program's work;
// the entry point (app.cc) runs it and the program ends when it returns.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace win {

class Dialog;

class App {
 public:
  App();  // makes this the program's application object
  virtual ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // The program's application object. REQUIRES: one has been constructed.
  static App& Current();

  HINSTANCE Instance() const { return instance_; }
  // The executable's file name without folder and extension; the caption of
  // every message box.
  const std::string& Title() const { return title_; }
  // The window that owns dialogs and boxes opened without an owner; null
  // while the main dialog is not on the screen.
  HWND MainWindow() const;
  void SetMainWindow(Dialog* dialog) { mainWindow_ = dialog; }
  // A string of the program's string table; "" when it is missing.
  std::string LoadText(UINT id) const;
  // The program's command-line arguments as Windows splits them
  // (CommandLineToArgvW), without the program's own name.
  const std::vector<std::string>& Arguments() const { return arguments_; }

  // Called once by the entry point, with the arguments; returns the process
  // exit code (0 unless SetExitCode said otherwise).
  int Run(HINSTANCE instance, std::vector<std::string> arguments);
  void SetExitCode(int code) { exitCode_ = code; }

 protected:
  // The whole work of the program: the program ends when it returns. (It
  // returns false, as the framework's dialog programs always have; Run
  // does not look at the result.)
  virtual bool InitInstance() = 0;

 private:
  HINSTANCE instance_ = nullptr;
  std::string title_;
  std::vector<std::string> arguments_;
  Dialog* mainWindow_ = nullptr;
  int exitCode_ = 0;
};

// A string of the program's string table with its %1, %2, ... marks
// replaced by `values` in turn (base/fill_in.h); "" when it is missing.
//   LoadText(IDS_PICTURE_TOO_LARGE, {"40000", "300"})
std::string LoadText(UINT id, std::initializer_list<std::string> values = {});

}  // namespace win
