// The runner of the Wine driver's cases.
#include "tests/wine/check.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <chrono>
#include <exception>

#include "base/utf.h"
#include "tests/wine/program_driver.h"

namespace wt {

namespace {

// Runs registered cases one after another and turns their failed checks into a count and an exit
// code. SuiteMain reads the wide command line, lets the caller register its cases, then hands the
// filter to RunCases. Fail and Context share these two globals with RunCases, which resets both
// before a case starts. They are plain globals, so checks and notes belong on the thread that runs
// the cases.
int g_failuresInCase = 0;
std::vector<std::string> g_notes;

}  // namespace

std::vector<TestCase>& AllCases() {
  // Built on the first call, so a case can be added even while another source file's globals are
  // being initialised.
  static std::vector<TestCase> cases;
  return cases;
}

void AddCase(std::string name, std::function<void()> run) {
  AllCases().push_back({std::move(name), std::move(run)});
}

Context::Context(std::string note) { g_notes.push_back(std::move(note)); }
// Removes the newest note, whichever it is, so Context objects must end in the reverse order of
// their creation, as scoped locals do, also when REQUIRE throws.
Context::~Context() { g_notes.pop_back(); }

void Fail(const char* file, int line, const std::string& what) {
  ++g_failuresInCase;
  std::string where;
  for (const std::string& note : g_notes) where += " [" + note + "]";
  std::printf("  %s:%d:%s %s\n", file, line, where.c_str(), what.c_str());
  std::fflush(stdout);
}

std::string Show(const std::string& text) {
  std::string quoted(1, '"');
  quoted += text;
  quoted += '"';
  return quoted;
}
std::string Show(const std::wstring& text) { return Show(emblemix::WideToUtf8(text)); }
std::string Show(const wchar_t* text) { return Show(std::wstring(text)); }
std::string Show(bool value) { return value ? "true" : "false"; }

int RunCases(const std::string& filter) {
  int passed = 0;
  int failed = 0;
  // Cases named "timing/..." only print figures: bench/wine_bench.sh runs
  // them (the filter "timing/"), the tests never do.
  const bool figures = filter.rfind("timing/", 0) == 0;
  for (const TestCase& test : AllCases()) {
    if (test.name.find(filter) == std::string::npos) continue;
    // The filter "tim" is found in a "timing/" name but does not start with "timing/", so such a
    // case is still skipped.
    if ((test.name.rfind("timing/", 0) == 0) != figures) continue;
    std::printf("[ RUN    ] %s\n", test.name.c_str());
    std::fflush(stdout);
    g_failuresInCase = 0;
    g_notes.clear();
    const auto start = std::chrono::steady_clock::now();
    // CaseAborted does not derive from std::exception, so it needs its own handler; after either
    // one the loop goes on to the next case.
    try {
      test.run();
    } catch (const CaseAborted&) {
      // Already reported by REQUIRE.
    } catch (const std::exception& error) {
      Fail(__FILE__, __LINE__, std::string("exception: ") + error.what());
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    if (g_failuresInCase == 0) {
      ++passed;
      std::printf("[     OK ] %s (%lld ms)\n", test.name.c_str(), static_cast<long long>(ms));
    } else {
      ++failed;
      std::printf("[ FAILED ] %s (%lld ms)\n", test.name.c_str(), static_cast<long long>(ms));
    }
    std::fflush(stdout);
  }
  std::printf("%d passed, %d failed\n", passed, failed);
  std::fflush(stdout);
  return failed;
}

int SuiteMain(const char* usage,
              const std::function<void(const std::wstring& subject, const std::wstring& work)>&
                  registerCases) {
  _setmode(_fileno(stdout), _O_BINARY);  // UTF-8 bytes and \n as they are
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  // argv[0] is the program itself, so fewer than 3 means the subject or the work folder is
  // missing.
  if (argc < 3) {
    std::printf("usage: %s\n", usage);
    return 2;
  }
  const std::wstring work = WindowsPath(argv[2]);
  // The result is ignored because the folder may be left from an earlier run; only the last level
  // is created, so its parent must exist.
  CreateDirectoryW(work.c_str(), nullptr);
  registerCases(WindowsPath(argv[1]), work);
  const std::string filter = argc > 3 ? emblemix::WideToUtf8(argv[3]) : "";
  return RunCases(filter) == 0 ? 0 : 1;
}

}  // namespace wt
