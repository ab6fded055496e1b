// The rules that give dropped files and command-line arguments their roles.
#include "job/file_roles.h"

#include <algorithm>
#include <cctype>

#include "engine/firmware_image.h"
#include "job/logo_job.h"

namespace emblemix {

namespace {

bool EndsWithDat(const std::string& path) {
  static constexpr char kDat[] = ".dat";
  constexpr std::size_t n = sizeof kDat - 1;
  if (path.size() < n) return false;
  return std::equal(path.end() - n, path.end(), kDat, kDat + n, [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == b;
  });
}

void Take(FileChoice& choice, FileRole role, const std::string& path) {
  std::optional<std::string>& slot = role == FileRole::Firmware ? choice.firmware : choice.picture;
  if (!slot) slot = path;
}

}  // namespace

FileRole RoleOfFile(const std::string& path, std::optional<std::uint64_t> size) {
  if (size == FIRMWARE_SIZE || EndsWithDat(path)) return FileRole::Firmware;
  return FileRole::Picture;
}

FileChoice ChooseDroppedFiles(const std::vector<OfferedFile>& files, DropTarget target) {
  FileChoice choice;
  for (const OfferedFile& file : files) {
    if (file.folder || file.path.empty()) continue;
    switch (target) {
      case DropTarget::FirmwareEdit:
        Take(choice, FileRole::Firmware, file.path);
        return choice;
      case DropTarget::PictureEdit:
        Take(choice, FileRole::Picture, file.path);
        return choice;
      case DropTarget::Dialog:
        Take(choice, RoleOfFile(file.path, file.size), file.path);
        break;
    }
  }
  return choice;
}

StartArguments ReadStartArguments(
    const std::vector<std::string>& arguments,
    const std::function<OfferedFile(const std::string& path)>& describe) {
  StartArguments start;
  if (arguments.size() == 1) {
    if (arguments[0].empty()) return start;
    const OfferedFile file = describe(arguments[0]);
    if (!file.folder) Take(start.files, RoleOfFile(file.path, file.size), file.path);
    return start;
  }
  if (arguments.size() >= 1 && !arguments[0].empty()) {
    start.files.firmware = describe(arguments[0]).path;
  }
  if (arguments.size() >= 2 && !arguments[1].empty()) {
    start.files.picture = describe(arguments[1]).path;
  }
  if (arguments.size() >= 3) start.number = ParseLogoNumber(arguments[2]);
  return start;
}

}  // namespace emblemix
