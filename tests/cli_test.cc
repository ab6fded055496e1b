// emblemix-cli as a script sees it: exit codes, stdout and stderr.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "emblemix_version.h"
#include "engine/logo_insertion.h"
#include "tests/support/firmware_fixture.h"

#ifndef EMBLEMIX_CLI
#error "EMBLEMIX_CLI must name the emblemix-cli executable"
#endif

namespace emblemix {
namespace {

using testing::ExpectedPatch;
using testing::FirmwareFixture;

struct CliRun {
  int code;
  std::string out, err;
};

std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Quote(const std::string& arg) {
  std::string quoted = "'";
  for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

CliRun RunCli(const testing::TempDir& dir, const std::vector<std::string>& args) {
  std::string command = Quote(EMBLEMIX_CLI);
  for (const auto& arg : args) command.append(" ").append(Quote(arg));
  command.append(" >").append(Quote(dir / "out.txt")).append(" 2>").append(Quote(dir / "err.txt"));
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(dir / "out.txt"), Slurp(dir / "err.txt")};
}

TEST(Cli, InsertReportsEachOutcome) {
  FirmwareFixture f;
  CliRun run = RunCli(f.dir, {"insert", f.firmwarePath, f.picturePath, "12"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out, "ОК: Новая прошивка записана в исходный файл\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadFileBytes(f.firmwarePath), ExpectedPatch(f.firmware, f.picture, 12));

  run = RunCli(f.dir, {"insert", f.firmwarePath, f.firmwarePath, "1"});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Ошибка формата файла логотипа\n");

  run = RunCli(f.dir, {"insert", f.dir / "none.dat", f.picturePath, "1"});
  EXPECT_EQ(run.code, 2);
  EXPECT_EQ(run.err, f.dir / "none.dat" + " was not found.\n");
}

TEST(Cli, BadUsageTouchesNothing) {
  FirmwareFixture f;
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"insert", f.firmwarePath, f.picturePath},
      {"insert", f.firmwarePath, f.picturePath, "0"},
      {"insert", f.firmwarePath, f.picturePath, "13"},
      {"insert", f.firmwarePath, f.picturePath, "3x"},
      {"insert", f.firmwarePath, f.picturePath, "-1"},
      {"insert", f.firmwarePath, f.picturePath, ""},
      {"insert", f.firmwarePath, f.picturePath, "1", "extra"},
      {"check"},
      {"check", f.firmwarePath, "99"},
      {"patch", f.firmwarePath},
  };
  for (const auto& args : cases) {
    const CliRun run = RunCli(f.dir, args);
    EXPECT_EQ(run.code, 64) << ::testing::PrintToString(args);
    EXPECT_NE(run.err.find("usage: emblemix-cli insert FIRMWARE PICTURE NUMBER"), std::string::npos);
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(ReadFileBytes(f.firmwarePath), f.firmware);
  EXPECT_FALSE(testing::FileExists(f.outputPath));
}

TEST(Cli, CheckPrintsVerdictAndSums) {
  FirmwareFixture f;
  const FirmwareCheck check = CheckFirmwareImage(f.firmware, 7);
  char expected[200];
  std::snprintf(expected, sizeof expected,
                "Valid\ntotal:    0x0000\nchecksum: 0x%04X\nslot 7:   0x%04X\nsupport:  0x0000\n",
                check.wChecksum, check.wSlotSum);
  CliRun run = RunCli(f.dir, {"check", f.firmwarePath, "7"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out, expected);

  f.firmware[782464] ^= 1;
  FixChecksum(f.firmware);
  WriteFileBytes(f.firmwarePath, f.firmware);
  run = RunCli(f.dir, {"check", f.firmwarePath});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "NoLogoSupport");

  WriteFileBytes(f.firmwarePath, {1, 2, 3});
  run = RunCli(f.dir, {"check", f.firmwarePath});
  EXPECT_EQ(run.code, 1);
  EXPECT_EQ(run.out.substr(0, run.out.find('\n')), "BadFormat");

  run = RunCli(f.dir, {"check", f.dir / "none.dat"});
  EXPECT_EQ(run.code, 2);
}

TEST(Cli, HelpAndVersion) {
  testing::TempDir dir;
  CliRun run = RunCli(dir, {"--version"});
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.out, "emblemix-cli " EMBLEMIX_VERSION_TEXT "\n");
  run = RunCli(dir, {"--help"});
  EXPECT_EQ(run.code, 0);
  EXPECT_NE(run.out.find("emblemix-cli check FIRMWARE [NUMBER]"), std::string::npos);
}

}  // namespace
}  // namespace emblemix
