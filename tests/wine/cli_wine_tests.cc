// The Wine tests of emblemix-cli.exe: the CLI's cases of the native tests
// (tests/cli_test.cc) against the Windows build, which runs the Win32 file
// layer, and what only Windows has: a firmware held by another process
// with share mode 0, the read-only attribute, a folder given as a file,
// non-ASCII paths as wide arguments, and text written to a console.
//
// Usage: emblemix_cli_wine_tests.exe CLI_EXE WORK_DIR [NAME_FILTER]
// Prints one line per case and "N passed, M failed"; exits non-zero on any
// failure.
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "base/utf.h"
#include "emblemix_version.h"
#include "job/recipe.h"
#include "tests/support/cli_cases.h"
#include "tests/support/expected_patch.h"
#include "tests/support/firmware_layout.h"
#include "tests/support/text_cases.h"
#include "tests/wine/check.h"
#include "tests/wine/program_driver.h"
#include "tools/sample_files.h"

namespace wt {
namespace {

using emblemix::Bytes;
using emblemix::testing::BadUsageCases;
using emblemix::testing::CliCase;
using emblemix::testing::ExpectedPatch;
using emblemix::testing::InsertCases;
using emblemix::testing::kCliUsageLine;
using emblemix::testing::kCliWrittenNew;
using emblemix::testing::kCliWrittenSource;
using emblemix::testing::OutputCase;
using emblemix::testing::OutputCases;
using emblemix::testing::OutputFiles;

std::wstring g_cli;
std::string g_work;

std::wstring W(const std::string& text) { return emblemix::Utf8ToWide(text); }

struct Run {
  DWORD code = 0xFFFFFFFF;
  std::string out;
  std::string err;
};

HANDLE InheritableFile(const std::wstring& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::wstring CommandLine(const std::vector<std::string>& args) {
  std::wstring line = L"\"" + g_cli + L"\"";
  for (const std::string& arg : args) line += L" \"" + W(arg) + L"\"";
  return line;
}

// Runs the CLI with `args`, stdin from NUL, standard output and error
// given by the two handles; waits for it.
DWORD RunWith(const std::vector<std::string>& args, HANDLE out, HANDLE err) {
  const HANDLE in = InheritableFile(L"NUL", GENERIC_READ, OPEN_EXISTING);
  STARTUPINFOW startup{};
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  const DWORD code = RunAndWait(g_cli, CommandLine(args), startup, true);
  CloseHandle(in);
  return code;
}

// Whole files through the wide API: the fixtures' paths need not fit the
// ANSI code page (the C++ streams of tools/sample_files.h take narrow paths).
void WriteBytes(const std::string& path, const Bytes& bytes) {
  const HANDLE file = CreateFileW(W(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  const bool ok =
      file != INVALID_HANDLE_VALUE &&
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
      written == bytes.size();
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  if (!ok) Fail(__FILE__, __LINE__, "cannot write " + path);
}

Bytes ReadBytes(const std::string& path) {
  const HANDLE file = CreateFileW(W(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  Bytes bytes;
  if (file == INVALID_HANDLE_VALUE) return bytes;
  std::uint8_t buffer[65536];
  DWORD n = 0;
  while (ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0) {
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  CloseHandle(file);
  return bytes;
}

std::string ReadText(const std::string& path) {
  const Bytes bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Runs the CLI with its output redirected to files, as a script does.
Run RunCli(const std::vector<std::string>& args) {
  const std::string out = g_work + "\\out.txt";
  const std::string err = g_work + "\\err.txt";
  const HANDLE outFile = InheritableFile(W(out), GENERIC_WRITE, CREATE_ALWAYS);
  const HANDLE errFile = InheritableFile(W(err), GENERIC_WRITE, CREATE_ALWAYS);
  Run run;
  run.code = RunWith(args, outFile, errFile);
  CloseHandle(outFile);
  CloseHandle(errFile);
  run.out = ReadText(out);
  run.err = ReadText(err);
  return run;
}

// A fresh folder (its files removed) holding fw.dat, a valid firmware, and
// logo.bmp, the demo logo.
struct Fixture {
  std::string folder;
  std::string firmware;
  std::string picture;
  Bytes firmwareBytes;
  Bytes pictureBytes;
};

Fixture MakeFixture(const std::string& name, const std::string& firmwareName = "fw.dat",
                    const std::string& pictureName = "logo.bmp") {
  Fixture f;
  f.folder = g_work + "\\" + name;
  CreateDirectoryW(W(f.folder).c_str(), nullptr);
  f.firmware = f.folder + "\\" + firmwareName;
  f.picture = f.folder + "\\" + pictureName;
  for (const std::string& path : {f.firmware, f.picture, f.folder + "\\fwnew.dat"}) {
    SetFileAttributesW(W(path).c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(W(path).c_str());
  }
  f.firmwareBytes = emblemix::MakeSampleFirmware(31);
  f.pictureBytes = emblemix::MakeDemoLogo();
  WriteBytes(f.firmware, f.firmwareBytes);
  WriteBytes(f.picture, f.pictureBytes);
  return f;
}

// ---------------------------------------------------------------------------

void InsertOutcomes() {
  const Fixture f = MakeFixture("insert");
  for (const CliCase& c : InsertCases(f.firmware, f.picture, f.folder + "\\none.dat")) {
    Context note("arguments: " + c.args[1] + " " + c.args[2]);
    const Run run = RunCli(c.args);
    CHECK_EQ(run.code, static_cast<DWORD>(c.code));
    CHECK_EQ(run.out, c.out);
    CHECK_EQ(run.err, c.err);
  }
  CHECK(ReadBytes(f.firmware) == ExpectedPatch(f.firmwareBytes, f.pictureBytes, 12));
}

void BadUsageTouchesNothing() {
  const Fixture f = MakeFixture("usage");
  for (const auto& args : BadUsageCases(f.firmware, f.picture)) {
    Context note("arguments: " + std::to_string(args.size()) +
                 (args.empty() ? std::string() : ", " + args.back()));
    const Run run = RunCli(args);
    CHECK_EQ(run.code, 64u);
    CHECK(run.err.find(kCliUsageLine) != std::string::npos);
    CHECK_EQ(run.out, std::string());
  }
  CHECK(ReadBytes(f.firmware) == f.firmwareBytes);
}

// Outputs that would destroy an input, another output, a firmware, a
// read-only file, a device or a folder are refused, and every file stays as
// it was.
void OutputsNeverDestroyInputs() {
  const Fixture f = MakeFixture("outputs");
  const OutputFiles files = {f.firmware,
                             f.picture,
                             f.folder + "\\copy.dat",
                             f.folder + "\\damaged.dat",
                             f.folder + "\\foreign.dat",
                             f.folder + "\\out.bmp",
                             f.folder + "\\fwnew.dat",
                             f.firmware + ".bak"};
  const std::string &copy = files.copy, &out = files.out;
  const std::string readOnly = f.folder + "\\ro.bmp", folder = f.folder + "\\sub";
  for (const std::string& path :
       {copy, out, readOnly, files.damaged, files.foreign, files.beside, files.backup}) {
    SetFileAttributesW(W(path).c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(W(path).c_str());
  }
  Bytes damaged = f.firmwareBytes, foreign = f.firmwareBytes;
  damaged[emblemix::testing::layout::kChecksum] ^= 1;
  foreign[emblemix::testing::layout::kLogoSupport] ^= 1;
  emblemix::FixChecksum(foreign);
  WriteBytes(copy, f.firmwareBytes);
  WriteBytes(files.damaged, damaged);
  WriteBytes(files.foreign, foreign);
  for (const std::string& path : {readOnly, files.beside, files.backup}) {
    WriteBytes(path, f.pictureBytes);
  }
  SetFileAttributesW(W(readOnly).c_str(), FILE_ATTRIBUTE_READONLY);
  CreateDirectoryW(W(folder).c_str(), nullptr);
  std::vector<OutputCase> cases = OutputCases(files);
  for (const std::string& path : {readOnly, folder, std::string("NUL")}) {
    cases.push_back({{"convert", f.picture, path}, 2, "Access to "});
  }
  // Another name of insert's ...new.dat, told apart by the file's identity.
  const std::string hard = f.folder + "\\hard.bmp";
  DeleteFileW(W(hard).c_str());
  REQUIRE(CreateHardLinkW(W(hard).c_str(), W(files.beside).c_str(), nullptr));
  cases.push_back({{"insert", f.firmware, hard, "3"},
                   64,
                   "emblemix-cli: " + hard + " is also an input of this command"});
  for (const OutputCase& c : cases) {
    Context note("arguments: " + c.args[0] + " ... " + c.args.back());
    const Run run = RunCli(c.args);
    CHECK_EQ(run.code, static_cast<DWORD>(c.code));
    CHECK_EQ(run.err.substr(0, std::min(run.err.find('\n'), c.err.size())), c.err);
    CHECK_EQ(run.out, std::string());
  }
  // A read-only FIRMWARE.bak is refused as any read-only output is.
  SetFileAttributesW(W(files.backup).c_str(), FILE_ATTRIBUTE_READONLY);
  const Run run = RunCli({"insert", f.firmware, f.picture, "3", "--backup"});
  SetFileAttributesW(W(files.backup).c_str(), FILE_ATTRIBUTE_NORMAL);
  CHECK_EQ(run.code, 2u);
  CHECK_EQ(run.err, "Access to " + files.backup + " was denied.\n");
  CHECK(ReadBytes(f.firmware) == f.firmwareBytes);
  CHECK(ReadBytes(copy) == f.firmwareBytes);
  CHECK(ReadBytes(files.damaged) == damaged);
  CHECK(ReadBytes(files.foreign) == foreign);
  for (const std::string& path : {f.picture, readOnly, files.beside, files.backup}) {
    Context note(path);
    CHECK(ReadBytes(path) == f.pictureBytes);
  }
  CHECK(GetFileAttributesW(W(out).c_str()) == INVALID_FILE_ATTRIBUTES);
  SetFileAttributesW(W(readOnly).c_str(), FILE_ATTRIBUTE_NORMAL);
}

void CheckVerdicts() {
  Fixture f = MakeFixture("check");
  Run run = RunCli({"check", f.firmware, "7"});
  CHECK_EQ(run.code, 0u);
  CHECK_EQ(run.out.substr(0, run.out.find('\n')), std::string("Valid"));
  CHECK_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 5);
  CHECK(run.out.find('\r') == std::string::npos);

  WriteBytes(f.firmware, {1, 2, 3});
  run = RunCli({"check", f.firmware});
  CHECK_EQ(run.code, 1u);
  CHECK_EQ(run.out.substr(0, run.out.find('\n')), std::string("BadFormat"));

  run = RunCli({"--version"});
  CHECK_EQ(run.code, 0u);
  CHECK_EQ(run.out, std::string("emblemix-cli " EMBLEMIX_VERSION_TEXT "\n"));
}

// Another process holds the firmware open with share mode 0.
void FirmwareHeldByAnotherProcess() {
  const Fixture f = MakeFixture("held");
  const HANDLE held = CreateFileW(W(f.firmware).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  REQUIRE(held != INVALID_HANDLE_VALUE);
  const Run run = RunCli({"insert", f.firmware, f.picture, "1"});
  CloseHandle(held);
  CHECK_EQ(run.code, 2u);
  CHECK_EQ(run.err, "A sharing violation occurred while accessing " + f.firmware + ".\n");
  CHECK_EQ(run.out, std::string());
  CHECK(ReadBytes(f.firmware) == f.firmwareBytes);
  CHECK(GetFileAttributesW(W(f.folder + "\\fwnew.dat").c_str()) == INVALID_FILE_ATTRIBUTES);
}

// A read-only firmware stays as it is; the patched one is written beside it.
void ReadOnlyFirmware() {
  const Fixture f = MakeFixture("read-only");
  REQUIRE(SetFileAttributesW(W(f.firmware).c_str(), FILE_ATTRIBUTE_READONLY));
  const Run run = RunCli({"insert", f.firmware, f.picture, "4"});
  SetFileAttributesW(W(f.firmware).c_str(), FILE_ATTRIBUTE_NORMAL);
  CHECK_EQ(run.code, 0u);
  CHECK_EQ(run.out, kCliWrittenNew);
  CHECK(ReadBytes(f.firmware) == f.firmwareBytes);
  CHECK(ReadBytes(f.folder + "\\fwnew.dat") == ExpectedPatch(f.firmwareBytes, f.pictureBytes, 4));
}

void FolderGivenAsFile() {
  const Fixture f = MakeFixture("folder");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"insert", f.folder, f.picture, "1"},
        std::vector<std::string>{"insert", f.firmware, f.folder, "1"},
        std::vector<std::string>{"check", f.folder}}) {
    Context note(args[0] + " " + args[1] + " " + (args.size() > 2 ? args[2] : ""));
    const Run run = RunCli(args);
    CHECK_EQ(run.code, 2u);
    CHECK(run.err.find(f.folder) != std::string::npos);
    CHECK_EQ(run.out, std::string());
  }
  CHECK(ReadBytes(f.firmware) == f.firmwareBytes);
}

// Paths outside the ANSI code page arrive whole (wide arguments) and come
// back in the messages as UTF-8.
void NonAsciiPaths() {
  const Fixture f = MakeFixture("Весы Ёлка №1", "прошивка ✓.dat", "логотип.bmp");
  Run run = RunCli({"insert", f.firmware, f.picture, "3"});
  CHECK_EQ(run.code, 0u);
  CHECK_EQ(run.out, kCliWrittenSource);
  CHECK(ReadBytes(f.firmware) == ExpectedPatch(f.firmwareBytes, f.pictureBytes, 3));
  run = RunCli({"check", f.firmware, "3"});
  CHECK_EQ(run.code, 0u);
  const std::string missing = f.folder + "\\нет файла.dat";
  run = RunCli({"check", missing});
  CHECK_EQ(run.code, 2u);
  CHECK_EQ(run.err, missing + " was not found.\n");
}

// The names in `folder` that start as a work file's.
std::vector<std::string> WorkFileNames(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(W(folder + "\\~emblemix-*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do names.push_back(emblemix::WideToUtf8(found.cFileName));
  while (FindNextFileW(search, &found));
  FindClose(search);
  std::sort(names.begin(), names.end());
  return names;
}

// A user's files named like work files (a plain one, a read-only one, a
// hard link of the firmware) stay through writing runs, which leave no work
// file of their own.
void FilesNamedLikeWorkFilesStay() {
  const Fixture f = MakeFixture("work files");
  const std::string plain = f.folder + "\\~emblemix-0123abcd.tmp";
  const std::string readOnly = f.folder + "\\~emblemix-89abcdef.tmp";
  const std::string link = f.folder + "\\~emblemix-11111111.tmp.link";
  for (const std::string& path : {plain, readOnly, link, f.firmware + ".bak"}) {
    SetFileAttributesW(W(path).c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(W(path).c_str());
  }
  WriteBytes(plain, {1});
  WriteBytes(readOnly, {2});
  REQUIRE(SetFileAttributesW(W(readOnly).c_str(), FILE_ATTRIBUTE_READONLY));
  REQUIRE(CreateHardLinkW(W(link).c_str(), W(f.firmware).c_str(), nullptr));
  Run run = RunCli({"insert", f.firmware, f.picture, "2", "--backup"});
  CHECK_EQ(run.code, 0u);
  CHECK_EQ(run.out, kCliWrittenSource);
  run = RunCli({"extract", f.firmware, "2", f.folder + "\\slot.bmp"});
  CHECK_EQ(run.code, 0u);
  CHECK(ReadBytes(f.firmware) == ExpectedPatch(f.firmwareBytes, f.pictureBytes, 2));
  CHECK(ReadBytes(plain) == Bytes{1});
  CHECK(ReadBytes(readOnly) == Bytes{2});
  CHECK(ReadBytes(link) == f.firmwareBytes);
  CHECK(WorkFileNames(f.folder) ==
        (std::vector<std::string>{"~emblemix-0123abcd.tmp", "~emblemix-11111111.tmp.link",
                                  "~emblemix-89abcdef.tmp"}));
  SetFileAttributesW(W(readOnly).c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The file at `path` once no process holds it open (a work file of a killed
// run is deleted when its last handle closes), or nullopt when it is gone.
std::optional<Bytes> LeftWhenUnheld(const std::string& path) {
  std::optional<Bytes> left;
  const bool settled = WaitUntil([&] {
    const HANDLE file =
        CreateFileW(W(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
    CloseHandle(file);
    left = ReadBytes(path);
    return true;
  });
  CHECK(settled);
  return left;
}

// Inserts killed (TerminateProcess) at moments spread over a normal run
// leave the firmware old or new and no partial work file: each is deleted
// when its handle closes, however the run ends, until it goes into place.
void KilledInsertsLeaveNoWorkFile() {
  const Fixture f = MakeFixture("killed");
  const Bytes patched = ExpectedPatch(f.firmwareBytes, f.pictureBytes, 5);
  // Starts the insert; waits for it `wait` ms (INFINITE: to its end), then
  // kills it if it still runs; true when it was killed.
  const auto runFor = [&](DWORD wait) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::wstring line = CommandLine({"insert", f.firmware, f.picture, "5", "--backup"});
    // Without a console: under Wine, the console host of a killed console
    // program may outlive it, and keep the prefix from ending.
    REQUIRE(CreateProcessW(g_cli.c_str(), line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS,
                           nullptr, nullptr, &startup, &process));
    const bool kill = WaitForSingleObject(process.hProcess, wait) == WAIT_TIMEOUT;
    if (kill) TerminateProcess(process.hProcess, 9);
    WaitForSingleObject(process.hProcess, 30000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return kill;
  };
  // The length of a normal run, to spread the kills over.
  const ULONGLONG start = GetTickCount64();
  runFor(INFINITE);
  const DWORD normal = static_cast<DWORD>(GetTickCount64() - start);
  CHECK(ReadBytes(f.firmware) == patched);
  WriteBytes(f.firmware, f.firmwareBytes);
  DeleteFileW(W(f.firmware + ".bak").c_str());
  int killed = 0, replaced = 0, lastInstant = 0, firstInstant = 0;
  for (int i = 0; i < 40; ++i) {
    Context note("kill " + std::to_string(i + 1));
    // Spread from a tenth of a normal run to 1.2 times one.
    if (runFor(normal / 10 + normal * static_cast<DWORD>(i) * 11 / 400)) ++killed;
    const Bytes now = ReadBytes(f.firmware);
    CHECK(now == f.firmwareBytes || now == patched);
    if (now == patched) {
      ++replaced;
      WriteBytes(f.firmware, f.firmwareBytes);
    }
    // A backup's hard link, killed before its rename, may stay (a run on
    // Windows never removes a file it did not make); so may a complete work
    // file, killed in the instant between its delete-on-close cleared and
    // its move, and an empty one, killed in the instant between its
    // creation and its delete-on-close set; never a partial one.
    for (const std::string& name : WorkFileNames(f.folder)) {
      const std::string path = f.folder + "\\" + name;
      if (name.substr(name.size() - 5) != ".link") {
        const std::optional<Bytes> left = LeftWhenUnheld(path);
        if (left && left->empty()) {
          ++firstInstant;
        } else if (left) {
          CHECK(*left == patched ||
                *left == f.firmwareBytes);  // the new firmware, or a backup copy
          ++lastInstant;
        }
      }
      DeleteFileW(W(path).c_str());
    }
  }
  std::printf(
      "  normal run %lu ms; killed %d of 40 inserts; %d had replaced the firmware; %d left the "
      "complete new one as its work file, %d an empty one\n",
      static_cast<unsigned long>(normal), killed, replaced, lastInstant, firstInstant);
  CHECK(killed > 0);
}

std::wstring WithoutTrailingBlanks(std::wstring row) {
  while (!row.empty() && row.back() == L' ') row.pop_back();
  return row;
}

// The rows of a console's screen buffer, trailing blanks removed, up to the
// cursor's row; `width` receives the buffer's width.
std::vector<std::wstring> ConsoleRows(HANDLE console, SHORT& width) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(console, &info);
  std::vector<std::wstring> rows;
  width = info.dwSize.X;
  for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
    std::wstring row(static_cast<std::size_t>(width), L' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(console, row.data(), static_cast<DWORD>(width), COORD{0, y}, &read);
    row.resize(read);
    rows.push_back(WithoutTrailingBlanks(row));
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

// The rows that `lines` fill on a console `width` characters wide, a long
// line going on in the next row; trailing blanks removed, as ConsoleRows
// reads them.
std::vector<std::wstring> Wrapped(const std::vector<std::wstring>& lines, SHORT width) {
  std::vector<std::wstring> rows;
  for (const std::wstring& line : lines) {
    for (std::size_t at = 0; at == 0 || at < line.size(); at += static_cast<std::size_t>(width)) {
      rows.push_back(WithoutTrailingBlanks(line.substr(at, static_cast<std::size_t>(width))));
    }
  }
  return rows;
}

// Output to a console is text the console shows as written, Cyrillic and
// all, whatever its code page.
void TextOnAConsole() {
  const Fixture f = MakeFixture("console", "весы.dat");
  FreeConsole();
  REQUIRE(AllocConsole());
  SetConsoleOutputCP(437);  // a code page without Cyrillic
  const HANDLE console = InheritableFile(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING);
  REQUIRE(console != INVALID_HANDLE_VALUE);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(console, &info);
  DWORD filled = 0;
  FillConsoleOutputCharacterW(console, L' ',
                              static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y),
                              COORD{0, 0}, &filled);
  SetConsoleCursorPosition(console, COORD{0, 0});

  CHECK_EQ(RunWith({"insert", f.firmware, f.picture, "2"}, console, console), 0u);
  CHECK_EQ(RunWith({"check", f.folder + "\\нет.dat"}, console, console), 2u);
  SHORT width = 0;
  const std::vector<std::wstring> rows = ConsoleRows(console, width);
  CloseHandle(console);
  FreeConsole();
  const std::vector<std::wstring> expected =
      Wrapped({W(kCliWrittenSource.substr(0, kCliWrittenSource.size() - 1)),
               W(f.folder + "\\нет.dat was not found.")},
              width);
  REQUIRE(rows.size() == expected.size());
  for (std::size_t i = 0; i < rows.size(); ++i) CHECK_EQ(rows[i], expected[i]);
}

// Text logos: the same dots as the Linux program draws (kept in
// tests/data/text), from the same font files on Wine's Z: drive.
void TextLogosAsOnLinux() {
  for (const emblemix::testing::TextLogoCase& c : emblemix::testing::TextLogoCases()) {
    Context note(c.name);
    const std::string out = g_work + "\\text.bmp";
    std::vector<std::string> args = {"text", c.text, out, "--font", "Z:" + c.font};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Run run = RunCli(args);
    CHECK_EQ(run.code, 0u);
    CHECK_EQ(run.err, std::string());
    CHECK(ReadBytes(out) == ReadBytes(std::string(EMBLEMIX_TEXT_LOGOS) + "\\" + c.name + ".bmp"));
  }
}

// A file that is not a font, and text too long for the logo, are refused
// with their messages, and nothing is written.
void TextRefusals() {
  const Fixture f = MakeFixture("text-refusals");
  const std::string out = f.folder + "\\text.bmp";
  const std::string font = "Z:" + emblemix::testing::TextLogoCases().front().font;
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"text", "Весна", out, "--font", f.picture}, "Файл шрифта не подходит\n"},
      {{"text", std::string(200, 'W'), out, "--font", font}, "Текст не помещается в логотип\n"},
  };
  for (const auto& c : cases) {
    Context note(c.err);
    const Run run = RunCli(c.args);
    CHECK_EQ(run.code, 1u);
    CHECK_EQ(run.out, std::string());
    CHECK_EQ(run.err, c.err);
    CHECK(GetFileAttributesW(W(out).c_str()) == INVALID_FILE_ATTRIBUTES);
  }
}

// The system's font, when no --font is given, is an input as much as a font
// given: text refuses to write over it. The prefix's Arial is a copy made
// here (and removed after) when it has none.
void DefaultFontIsAnInput() {
  wchar_t windows[MAX_PATH];
  const UINT length = GetWindowsDirectoryW(windows, MAX_PATH);
  REQUIRE(length > 0 && length < MAX_PATH);
  const std::string font =
      emblemix::WideToUtf8(std::wstring(windows, length)) + "\\Fonts\\arial.ttf";
  const bool made = GetFileAttributesW(W(font).c_str()) == INVALID_FILE_ATTRIBUTES;
  if (made) {
    REQUIRE(CopyFileW(W("Z:" + emblemix::testing::kDejaVuSans).c_str(), W(font).c_str(), TRUE));
  }
  const Bytes before = ReadBytes(font);
  const Run run = RunCli({"text", "Hi", font});
  const Bytes after = ReadBytes(font);
  if (made) DeleteFileW(W(font).c_str());
  CHECK_EQ(run.code, 64u);
  CHECK_EQ(run.err.substr(0, run.err.find('\n')),
           "emblemix-cli: " + font + " is also an input of this command");
  CHECK(!before.empty() && after == before);
}

// convert --recipe on Windows, in a folder outside the ANSI code page:
// the recipe's SHA-256 and JSON as on Linux, the same bytes as convert with
// the same options, and another picture refused.
void RecipesAsOnLinux() {
  const Fixture f = MakeFixture("рецепт");
  emblemix::ConversionOptions options;
  options.method = emblemix::TwoLevelMethod::Atkinson;
  options.shape.rotate = 90;
  options.tone.gamma = 2.2;
  const std::string recipe = f.folder + "\\логотип.emblemix.json";
  const std::string text = emblemix::WriteRecipe(options, "logo.bmp", f.pictureBytes);
  WriteBytes(recipe, Bytes(text.begin(), text.end()));
  Run run = RunCli({"convert", f.picture, f.folder + "\\a.bmp", "--dither", "atkinson", "--rotate",
                    "90", "--gamma", "2.2"});
  CHECK_EQ(run.code, 0u);
  run = RunCli({"convert", f.picture, f.folder + "\\b.bmp", "--recipe", recipe});
  CHECK_EQ(run.code, 0u);
  CHECK_EQ(run.err, std::string());
  const Bytes redone = ReadBytes(f.folder + "\\b.bmp");
  CHECK(!redone.empty() && redone == ReadBytes(f.folder + "\\a.bmp"));
  run = RunCli({"convert", f.firmware, f.folder + "\\c.bmp", "--recipe", recipe});
  CHECK_EQ(run.code, 1u);
  CHECK_EQ(run.err, std::string("the picture is not the recipe's source logo.bmp\n"));
  CHECK(ReadBytes(f.folder + "\\c.bmp").empty());
}

void RegisterCases() {
  AddCase("cli/insert outcomes and exit codes", InsertOutcomes);
  AddCase("cli/bad usage touches nothing", BadUsageTouchesNothing);
  AddCase("cli/outputs never destroy inputs", OutputsNeverDestroyInputs);
  AddCase("cli/check verdicts and version", CheckVerdicts);
  AddCase("cli/firmware held by another process", FirmwareHeldByAnotherProcess);
  AddCase("cli/read-only firmware", ReadOnlyFirmware);
  AddCase("cli/a folder given as a file", FolderGivenAsFile);
  AddCase("cli/non-ASCII paths", NonAsciiPaths);
  AddCase("cli/files named like work files stay", FilesNamedLikeWorkFilesStay);
  AddCase("cli/killed inserts leave no work file", KilledInsertsLeaveNoWorkFile);
  AddCase("cli/text logos as on Linux", TextLogosAsOnLinux);
  AddCase("cli/text refusals", TextRefusals);
  AddCase("cli/the default font is an input", DefaultFontIsAnInput);
  AddCase("cli/recipes as on Linux", RecipesAsOnLinux);
  // Last: after it the driver has no console, and under Wine the console
  // programs it starts then lose what they write to the files passed as
  // their standard handles (their error files stayed empty).
  AddCase("cli/text on a console", TextOnAConsole);
}

}  // namespace
}  // namespace wt

int main() {
  return wt::SuiteMain("emblemix_cli_wine_tests CLI_EXE WORK_DIR [NAME_FILTER]",
                       [](const std::wstring& cli, const std::wstring& work) {
                         wt::g_cli = cli;
                         wt::g_work = emblemix::WideToUtf8(work);
                         wt::RegisterCases();
                       });
}
