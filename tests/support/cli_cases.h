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
// stderr.
struct OutputCase {
  std::vector<std::string> args;
  int code;
  std::string err;
};
// The files the cases take, which the caller makes: afterwards each must be
// as it was, and `out` must not be there.
struct OutputFiles {
  std::string firmware;  // a valid firmware
  std::string picture;   // a logo picture
  std::string copy;      // a second valid firmware
  std::string damaged;   // a firmware's length, its checksum wrong
  std::string foreign;   // a valid firmware of a scale without logo support
  std::string out;       // a file not there yet
  // Copies of `picture` where insert on `firmware` writes: its ...new.dat
  // and, with --backup, FIRMWARE.bak.
  std::string beside, backup;
};
inline std::vector<OutputCase> OutputCases(const OutputFiles& f) {
  const auto input = [](const std::string& path) {
    return "emblemix-cli: " + path + " is also an input of this command";
  };
  const auto isFirmware = [](const std::string& path) {
    return "emblemix-cli: " + path + " is a scale firmware; it is not overwritten";
  };
  return {
      {{"extract", f.firmware, "5", f.firmware}, 64, input(f.firmware)},
      {{"convert", f.picture, f.picture}, 64, input(f.picture)},
      {{"convert", f.picture, f.out, "--preview", f.picture}, 64, input(f.picture)},
      {{"convert", f.picture, f.out, "--preview", f.out},
       64,
       "emblemix-cli: " + f.out + " is named twice"},
      {{"slots", f.firmware, "--sheet", f.firmware}, 64, input(f.firmware)},
      // insert's own outputs are outputs too.
      {{"insert", f.firmware, f.backup, "3", "--backup"}, 64, input(f.backup)},
      {{"insert", f.firmware, f.beside, "3", "--convert"}, 64, input(f.beside)},
      {{"insert", f.firmware, "--text", "AB", "3", "--font", f.backup, "--backup"},
       64,
       input(f.backup)},
      {{"convert", f.picture, f.firmware}, 2, isFirmware(f.firmware)},
      {{"convert", f.picture, f.out, "--preview", f.copy}, 2, isFirmware(f.copy)},
      {{"extract", f.firmware, "5", f.copy}, 2, isFirmware(f.copy)},
      // A firmware's length is a firmware, whatever its sums say.
      {{"convert", f.picture, f.damaged}, 2, isFirmware(f.damaged)},
      {{"extract", f.firmware, "5", f.foreign}, 2, isFirmware(f.foreign)},
      {{"slots", f.firmware, "--sheet", f.damaged}, 2, isFirmware(f.damaged)},
      {{"text", "AB", f.foreign}, 2, isFirmware(f.foreign)},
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
