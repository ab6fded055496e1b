// A small test framework for the Wine driver: named cases, CHECK macros
// that record a failure and go on, REQUIRE macros that end the case, and a
// runner that prints one line per case and "N passed, M failed" at the end.
#pragma once

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace wt {

struct TestCase {
  std::string name;
  std::function<void()> run;
};

// Every case the driver knows, in the order it runs them.
std::vector<TestCase>& AllCases();

// Adds a case, to run after those added before it.
void AddCase(std::string name, std::function<void()> run);

// Thrown by REQUIRE to end the current case.
struct CaseAborted {};

// Records a failed check of the current case and prints it, with the
// notes of the Context objects alive at the time.
void Fail(const char* file, int line, const std::string& what);

// A note printed with every failure while the object lives ("control 1031").
class Context {
 public:
  explicit Context(std::string note);
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
};

// Printable forms of the values that checks compare.
std::string Show(const std::wstring& text);
std::string Show(const std::string& text);
std::string Show(const wchar_t* text);
std::string Show(bool value);
template <class T>
std::string Show(const T& value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

template <class A, class B>
bool CheckEqual(const A& actual, const B& expected, const char* actualText, const char* file,
                int line) {
  if (actual == expected) return true;
  Fail(file, line,
       std::string(actualText) + " is " + Show(actual) + ", expected " + Show(expected));
  return false;
}

// Runs the cases whose names contain `filter` ("" for all); returns the
// number of failed cases.
int RunCases(const std::string& filter);

// The main of a Wine test program, run as "PROGRAM SUBJECT WORK_DIR
// [NAME_FILTER]": makes the work folder, hands the program under test and
// the work folder, as Windows paths, to `registerCases`, which adds the
// cases, and runs those whose names contain the filter. Prints `usage` when
// arguments are missing. Returns the exit code: 0 when every case passed.
int SuiteMain(const char* usage,
              const std::function<void(const std::wstring& subject, const std::wstring& work)>&
                  registerCases);

}  // namespace wt

#define CHECK(cond) \
  ((cond) ? true : (::wt::Fail(__FILE__, __LINE__, "CHECK(" #cond ") failed"), false))
#define CHECK_EQ(actual, expected) \
  ::wt::CheckEqual((actual), (expected), #actual, __FILE__, __LINE__)
#define REQUIRE(cond)                                              \
  do {                                                             \
    if (!(cond)) {                                                 \
      ::wt::Fail(__FILE__, __LINE__, "REQUIRE(" #cond ") failed"); \
      throw ::wt::CaseAborted{};                                   \
    }                                                              \
  } while (false)
