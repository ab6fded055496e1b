// Cases of emblemix-cli that the native tests (tests/cli_test.cc) and the
// Wine tests of emblemix-cli.exe (tests/wine/cli_wine_tests.cc) both run:
// one table, two file layers. Header-only, standard library only.
#pragma once

#include <string>
#include <vector>

#include "tests/support/expected_texts.h"

namespace emblemix::testing {

// What the CLI prints exactly.
inline const std::string kCliWrittenSource = std::string(texts::kWrittenSource) + "\n";
inline const std::string kCliWrittenNew = std::string(texts::kWrittenNew) + "\n";
inline const std::string kCliBadPicture = std::string(texts::kBadPicture) + "\n";
inline const std::string kCliUsageLine = "usage: emblemix-cli insert FIRMWARE PICTURE NUMBER";

struct CliCase {
  std::vector<std::string> args;
  int code;
  std::string out;
  std::string err;
};

// The outcomes of insert, in this order: the picture into slot 12 of
// `firmware` (which the caller then checks byte for byte), the firmware
// given as the picture, and `missing`, a firmware that does not exist.
inline std::vector<CliCase> InsertCases(const std::string& firmware, const std::string& picture,
                                        const std::string& missing) {
  return {
      {{"insert", firmware, picture, "12"}, 0, kCliWrittenSource, ""},
      {{"insert", firmware, firmware, "1"}, 1, "", kCliBadPicture},
      {{"insert", missing, picture, "1"}, 2, "", missing + " was not found.\n"},
  };
}

// An output that would destroy an input, another output or a firmware,
// refused before anything is written: the exit code and the first line of
// stderr. `copy` is a second valid firmware, `out` a file not there yet.
struct OutputCase {
  std::vector<std::string> args;
  int code;
  std::string err;
};
inline std::vector<OutputCase> OutputCases(const std::string& firmware, const std::string& picture,
                                           const std::string& copy, const std::string& out) {
  const auto input = [](const std::string& path) {
    return "emblemix-cli: " + path + " is also an input of this command";
  };
  const auto isFirmware = [](const std::string& path) {
    return "emblemix-cli: " + path + " is a scale firmware; it is not overwritten";
  };
  return {
      {{"extract", firmware, "5", firmware}, 64, input(firmware)},
      {{"convert", picture, picture}, 64, input(picture)},
      {{"convert", picture, out, "--preview", picture}, 64, input(picture)},
      {{"convert", picture, out, "--preview", out}, 64, "emblemix-cli: " + out + " is named twice"},
      {{"slots", firmware, "--sheet", firmware}, 64, input(firmware)},
      {{"convert", picture, firmware}, 2, isFirmware(firmware)},
      {{"convert", picture, out, "--preview", copy}, 2, isFirmware(copy)},
      {{"extract", firmware, "5", copy}, 2, isFirmware(copy)},
  };
}

// Argument lists refused as bad usage: exit 64, kCliUsageLine on stderr,
// nothing on stdout, no file touched.
inline std::vector<std::vector<std::string>> BadUsageCases(const std::string& firmware,
                                                           const std::string& picture) {
  return {
      {},
      {"insert", firmware, picture},
      {"insert", firmware, picture, "0"},
      {"insert", firmware, picture, "13"},
      {"insert", firmware, picture, "3x"},
      {"insert", firmware, picture, "-1"},
      {"insert", firmware, picture, ""},
      {"insert", firmware, picture, "1", "extra"},
      {"check"},
      {"check", firmware, "99"},
      {"patch", firmware},
  };
}

}  // namespace emblemix::testing
