// The rules every front end (emblemix-cli, the dialog, the browser page)
// shares about the files a user chooses, written once: the logo number as
// typed, a firmware loaded with its slots, the chosen picture looked at as
// it will be written (with its palette's polarity), a picture file read to
// be converted, and the OK command with a picture converted first. The
// engine says what is so; each front end words it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/file.h"
#include "engine/firmware_image.h"
#include "engine/logo_insertion.h"
#include "engine/picture/logo_conversion.h"
#include "engine/picture/picture_decoder.h"

namespace emblemix {

// The most bytes a picture file to convert may have.
inline constexpr std::uint64_t kPictureFileLimit = 256ull << 20;

// A logo number typed in full: a whole decimal number from 1 to
// LOGO_SLOT_COUNT and nothing else; nullopt for anything else.
std::optional<int> ParseLogoNumber(std::string_view text);

// A firmware as the slot pane and `slots` show it.
struct FirmwareSlots {
  FirmwareVerdict verdict = FirmwareVerdict::BadFormat;
  std::vector<std::uint8_t> image;  // the whole firmware when its length is right
  // The twelve slots of a Valid firmware; none for any other.
  std::optional<std::array<LogoSlotImage, LOGO_SLOT_COUNT>> slots;
};

// Reads the firmware at `path`, opened in `mode` (a look that stands in
// nobody's way is ReadUnlocked) and closed at once. A file that cannot be
// read raises FileError.
FirmwareSlots LoadFirmwareSlots(const std::string& path, FileSystem& fs,
                                OpenMode mode = OpenMode::Read);

// The picture chosen for OK, as OK will take it.
struct PictureLook {
  enum class State {
    Unreadable,  // no file can be read there (OK will say why)
    Fits,        // a 128 x 128 1-bit BMP of 2,110 bytes: `logo` is what OK writes
    Unfit,       // any other file: OK refuses it, the converter may take it
  };
  State state = State::Unreadable;
  LogoSlotImage logo{};
  // A fitting picture whose palette entry 0 is lighter than entry 1: it
  // prints as the negative of what a viewer shows.
  bool invertedPalette = false;
};

// Looks at the picture at `path` without a lock, closed at once; never
// raises FileError.
PictureLook LookAtLogoPicture(const std::string& path, FileSystem& fs);

// The whole file at `path` (others may read it meanwhile), or nullopt when
// it is longer than `limit` bytes. Its length is read once: what is checked
// is what is allocated, however the file grows meanwhile. Raises FileError
// for a file that cannot be read.
std::optional<std::vector<std::uint8_t>> ReadFileWithin(const std::string& path,
                                                        std::uint64_t limit, FileSystem& fs);

// The whole picture file at `path`, read to be converted (ReadFileWithin).
// Raises PictureError(TooLarge) for a file beyond kPictureFileLimit,
// FileError for one that cannot be read.
std::vector<std::uint8_t> ReadPictureFile(const std::string& path, FileSystem& fs);

// IDS_PICTURE_TOO_LARGE (`text`: the table's, or the dialog's string) for
// the picture of e.width() x e.height() dots that `e` refused, with the
// decoder's limits (the most pixels, in millions, and the longest side)
// filled in: the numbers of the sentence come from the constants.
std::string FillInTooLarge(const std::string& text, const PictureError& e);

// The OK command with any picture, converted with `conversion` once the
// firmware has passed: the firmware's verdict comes first, as with a logo
// picture. A picture that cannot be converted raises PictureError, a
// caption that cannot be drawn TextLogoError, before anything is written.
void InsertConvertedPicture(const std::string& firmwarePath, const std::string& picturePath,
                            const ConversionOptions& conversion, int n, IPatchHost& host,
                            FileSystem& fs, const InsertOptions& options);

}  // namespace emblemix
