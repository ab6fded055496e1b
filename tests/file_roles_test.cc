// The rules that decide which dropped or named file becomes the firmware and
// which the picture (job/file_roles.h), tested natively: they are standard
// C++. The Wine tests drive the same rules through Emblemix.exe.
#include "job/file_roles.h"

#include <gtest/gtest.h>

#include <map>

#include "engine/firmware_image.h"

namespace emblemix {
namespace {

// Each test here runs a table of rows through one function of the rules and compares the result
// with the row, naming the row on failure so that one bad case does not hide the others. The tests
// build on each other: first the role of a single file from its name and size, then the choice
// among several dropped files, then the reading of start arguments. No disk is touched, since
// sizes and folder flags are handed in as data.
TEST(FileRoles, FirmwareBySizeOrDatName) {
  struct Row {
    const char* path;
    std::optional<std::uint64_t> size;
    FileRole role;
  };
  // A .dat ending in any case makes a firmware whatever the size, even 0 or unknown. Any other
  // name needs exactly FIRMWARE_SIZE bytes, so one byte less or an unknown size gives a picture.
  // Only the last extension counts, and "dat" without a dot is none.
  const Row rows[] = {
      {"C:\\fw\\scale.dat", 5, FileRole::Firmware},
      {"C:\\fw\\SCALE.DAT", std::nullopt, FileRole::Firmware},
      {"scale.Dat", 0, FileRole::Firmware},
      {"C:\\fw\\image.bin", FIRMWARE_SIZE, FileRole::Firmware},
      {"C:\\fw\\image.bin", FIRMWARE_SIZE - 1, FileRole::Picture},
      {"C:\\fw\\image.bin", std::nullopt, FileRole::Picture},
      {"C:\\logo.bmp", 2110, FileRole::Picture},
      {"C:\\logo.dat.bmp", 2110, FileRole::Picture},
      {"C:\\data", 2110, FileRole::Picture},
      {"C:\\dat", 2110, FileRole::Picture},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(RoleOfFile(row.path, row.size), row.role) << row.path;
  }
}

OfferedFile File(const char* path, std::uint64_t size) { return {path, false, size}; }
// A folder has no size, but its name may still end in .dat, so the flag alone must keep it from
// being chosen.
OfferedFile Folder(const char* path) { return {path, true, std::nullopt}; }

TEST(FileRoles, DropTakesOneOfEachKindOrWhatTheEditGets) {
  const OfferedFile fw = File("C:\\fw.dat", FIRMWARE_SIZE);
  const OfferedFile fw2 = File("C:\\second.dat", 3);
  const OfferedFile logo = File("C:\\logo.bmp", 2110);
  const OfferedFile logo2 = File("C:\\other.bmp", 2110);
  const OfferedFile folder = Folder("C:\\folder.dat");
  struct Row {
    const char* name;
    std::vector<OfferedFile> files;
    DropTarget target;
    std::optional<std::string> firmware, picture;
  };
  // On the dialog the first file of each role wins: {logo, fw2, logo2, fw} gives fw2, a firmware
  // by name despite its 3 bytes, and logo. On an edit the first file that is not a folder goes to
  // that edit whatever its role, and the other choice stays empty.
  const Row rows[] = {
      {"nothing", {}, DropTarget::Dialog, std::nullopt, std::nullopt},
      {"a firmware", {fw}, DropTarget::Dialog, fw.path, std::nullopt},
      {"a picture", {logo}, DropTarget::Dialog, std::nullopt, logo.path},
      {"first of each kind", {logo, fw2, logo2, fw}, DropTarget::Dialog, fw2.path, logo.path},
      {"folders skipped", {folder, logo}, DropTarget::Dialog, std::nullopt, logo.path},
      {"only folders", {folder}, DropTarget::Dialog, std::nullopt, std::nullopt},
      {"a picture on the firmware edit",
       {logo, fw},
       DropTarget::FirmwareEdit,
       logo.path,
       std::nullopt},
      {"a firmware on the picture edit",
       {fw, logo},
       DropTarget::PictureEdit,
       std::nullopt,
       fw.path},
      {"a folder on an edit is skipped",
       {folder, fw},
       DropTarget::PictureEdit,
       std::nullopt,
       fw.path},
  };
  for (const Row& row : rows) {
    const FileChoice choice = ChooseDroppedFiles(row.files, row.target);
    EXPECT_EQ(choice.firmware, row.firmware) << row.name;
    EXPECT_EQ(choice.picture, row.picture) << row.name;
  }
}

TEST(FileRoles, StartArguments) {
  // What the file system says of each name; the shown path is the full one.
  const std::map<std::string, OfferedFile> disk = {
      {"fw.dat", File("C:\\work\\fw.dat", FIRMWARE_SIZE)},
      {"image.bin", File("C:\\work\\image.bin", FIRMWARE_SIZE)},
      {"logo.bmp", File("C:\\work\\logo.bmp", 2110)},
      {"folder", Folder("C:\\work\\folder")},
  };
  const auto describe = [&](const std::string& path) {
    const auto found = disk.find(path);
    // A name not on the disk still gets a full path but no size, so only its ending can decide:
    // none.dat becomes the firmware, none.png the picture.
    return found != disk.end() ? found->second : OfferedFile{"C:\\work\\" + path, false, {}};
  };
  struct Row {
    std::vector<std::string> arguments;
    std::optional<std::string> firmware, picture;
    std::optional<int> number;
  };
  // A lone name is placed by its role, but two names go by position, so {"logo.bmp", "fw.dat"}
  // makes the logo the firmware. An empty first argument still holds its place, leaving logo.bmp
  // as the picture. In the last row 13 gives no number, the 1 after it does not replace it, and
  // both files stand.
  const Row rows[] = {
      {{}, {}, {}, {}},
      {{"fw.dat", "logo.bmp", "7"}, "C:\\work\\fw.dat", "C:\\work\\logo.bmp", 7},
      {{"fw.dat", "logo.bmp"}, "C:\\work\\fw.dat", "C:\\work\\logo.bmp", {}},
      {{"logo.bmp"}, {}, "C:\\work\\logo.bmp", {}},
      {{"image.bin"}, "C:\\work\\image.bin", {}, {}},
      {{"none.dat"}, "C:\\work\\none.dat", {}, {}},
      {{"none.png"}, {}, "C:\\work\\none.png", {}},
      {{"folder"}, {}, {}, {}},
      {{""}, {}, {}, {}},
      {{"", "logo.bmp", "12"}, {}, "C:\\work\\logo.bmp", 12},
      {{"logo.bmp", "fw.dat"}, "C:\\work\\logo.bmp", "C:\\work\\fw.dat", {}},
      {{"fw.dat", "logo.bmp", "13", "1"}, "C:\\work\\fw.dat", "C:\\work\\logo.bmp", {}},
  };
  for (const Row& row : rows) {
    const StartArguments start = ReadStartArguments(row.arguments, describe);
    const std::string shown = ::testing::PrintToString(row.arguments);
    EXPECT_EQ(start.files.firmware, row.firmware) << shown;
    EXPECT_EQ(start.files.picture, row.picture) << shown;
    EXPECT_EQ(start.number, row.number) << shown;
  }
}

}  // namespace
}  // namespace emblemix
