// Which file is the firmware and which the picture, when files reach the
// main dialog or the page without a chooser: dropped on it, or named on the
// dialog's command line (Emblemix.exe [FIRMWARE] [PICTURE] [NUMBER]).
// Standard C++ only, so that the rules are tested natively and the page
// gives the same roles; ui/file_drop.h and the dialog bring the Win32 side.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace emblemix {

enum class FileRole { Firmware, Picture };

// A firmware is a file of exactly FIRMWARE_SIZE bytes or one whose name ends
// in ".dat" (in any case); anything else is taken for a picture. `size` is
// nullopt when it could not be read.
FileRole RoleOfFile(const std::string& path, std::optional<std::uint64_t> size);

// A file handed to the dialog, as the file system describes it.
struct OfferedFile {
  std::string path;                   // as the dialog shows it
  bool folder = false;                // a folder is never taken
  std::optional<std::uint64_t> size;  // nullopt when unknown (a missing file too)
};

// The paths the dialog takes; nullopt leaves a chooser as it is.
struct FileChoice {
  std::optional<std::string> firmware;
  std::optional<std::string> picture;
};

// Where files were dropped: on one of the two path edits, or anywhere else
// on the dialog.
enum class DropTarget { Dialog, FirmwareEdit, PictureEdit };

// The files of one drop that the dialog takes. On a path edit, the first
// file goes to that edit, whatever it is. On the rest of the dialog, the
// first firmware (RoleOfFile) becomes the firmware and the first picture the
// picture. Folders are skipped, and every other file is ignored.
FileChoice ChooseDroppedFiles(const std::vector<OfferedFile>& files, DropTarget target);

// The dialog's start from its command-line arguments (without the program's
// own name): FIRMWARE PICTURE NUMBER, each optional from the right.
struct StartArguments {
  FileChoice files;
  std::optional<int> number;  // 1 to LOGO_SLOT_COUNT
};

// Reads the arguments; `describe` tells what a path argument names (and
// the path to show for it). One argument is one file, a firmware or a
// picture by RoleOfFile ("Open with" passes a single file); with two or
// more, the first is the firmware and the second the picture, and a third
// that is a whole decimal number from 1 to LOGO_SLOT_COUNT is the logo
// number. Empty arguments, a folder as the single file, a bad number and
// anything after the third are ignored. A path that names no file is shown
// all the same, as a name typed into a chooser is.
StartArguments ReadStartArguments(
    const std::vector<std::string>& arguments,
    const std::function<OfferedFile(const std::string& path)>& describe);

}  // namespace emblemix
