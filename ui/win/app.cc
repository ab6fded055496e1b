// The application object and the program's entry point.
#include "ui/win/app.h"

#include <shellapi.h>

#include <cassert>
#include <utility>
#include <vector>

#include "base/fill_in.h"
#include "base/utf.h"
#include "ui/win/dialog.h"

namespace win {
namespace {

App* theOneApp = nullptr;

// The file name of the running executable, without folder and extension.
std::string ExecutableTitle() {
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);  // truncated: try a larger buffer
  }
  std::wstring name(path.begin(), path.end());
  const auto slash = name.find_last_of(L"\\/");
  if (slash != std::wstring::npos) name.erase(0, slash + 1);
  const auto dot = name.rfind(L'.');
  if (dot != std::wstring::npos) name.erase(dot);
  return emblemix::WideToUtf8(name);
}

}  // namespace

App::App() {
  assert(theOneApp == nullptr);
  theOneApp = this;
}

App::~App() { theOneApp = nullptr; }

App& App::Current() {
  assert(theOneApp != nullptr);
  return *theOneApp;
}

HWND App::MainWindow() const { return mainWindow_ ? mainWindow_->Handle() : nullptr; }

std::string App::LoadText(UINT id) const {
  const wchar_t* text = nullptr;
  // With a zero count LoadStringW hands out a pointer into the resource.
  const int n = LoadStringW(instance_, id, reinterpret_cast<wchar_t*>(&text), 0);
  if (n <= 0 || text == nullptr) return {};
  return emblemix::WideToUtf8(std::wstring(text, static_cast<std::size_t>(n)));
}

std::string LoadText(UINT id, std::initializer_list<std::string> values) {
  std::string text = App::Current().LoadText(id);
  return values.size() == 0 ? text : emblemix::FillIn(std::move(text), values);
}

int App::Run(HINSTANCE instance, std::vector<std::string> arguments) {
  instance_ = instance;
  arguments_ = std::move(arguments);
  title_ = ExecutableTitle();
  InitInstance();
  mainWindow_ = nullptr;
  return exitCode_;
}

}  // namespace win

// The arguments as Windows splits the command line, in UTF-8.
int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  std::vector<std::string> arguments;
  int count = 0;
  if (wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 1; i < count; ++i) arguments.push_back(emblemix::WideToUtf8(argv[i]));
    LocalFree(argv);
  }
  return win::App::Current().Run(instance, std::move(arguments));
}
