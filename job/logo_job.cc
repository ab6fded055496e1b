// The shared rules of the front ends over the engine.
#include "job/logo_job.h"

#include <charconv>
#include <string>
#include <utility>

#include "base/fill_in.h"
#include "engine/logo_picture.h"
#include "engine/logo_slots.h"
#include "engine/picture/picture_decoder.h"

namespace emblemix {

std::optional<int> ParseLogoNumber(std::string_view text) {
  int n = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, n);
  if (text.empty() || error != std::errc() || at != end || n < 1 || n > LOGO_SLOT_COUNT) {
    return std::nullopt;
  }
  return n;
}

FirmwareSlots LoadFirmwareSlots(const std::string& path, FileSystem& fs, OpenMode mode) {
  FirmwareSlots firmware;
  File file(fs);
  file.Open(path, mode);
  firmware.image = ReadFirmwareImage(file);
  file.Close();
  firmware.verdict = CheckFirmwareImage(firmware.image, 1).nVerdict;
  if (firmware.verdict == FirmwareVerdict::Valid) {
    firmware.slots.emplace();
    for (int n = 1; n <= LOGO_SLOT_COUNT; ++n) {
      (*firmware.slots)[static_cast<std::size_t>(n - 1)] = LogoSlotOf(firmware.image, n);
    }
  }
  return firmware;
}

PictureLook LookAtLogoPicture(const std::string& path, FileSystem& fs) {
  PictureLook look;
  LogoPicture picture;
  try {
    File file(fs);
    file.Open(path, OpenMode::ReadUnlocked);
    picture = ReadLogoPicture(file);
  } catch (const FileError&) {
    return look;
  }
  if (!IsLogoPicture(picture)) {
    look.state = PictureLook::State::Unfit;
    return look;
  }
  look.state = PictureLook::State::Fits;
  look.logo = ConvertLogo(picture).image;
  look.invertedPalette = HasInvertedPalette(picture);
  return look;
}

std::optional<std::vector<std::uint8_t>> ReadFileWithin(const std::string& path,
                                                        std::uint64_t limit, FileSystem& fs) {
  File file(fs);
  file.Open(path, OpenMode::ReadShared);
  const std::uint64_t length = file.Length();
  if (length > limit) return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
  bytes.resize(file.ReadFull(bytes));
  return bytes;
}

std::vector<std::uint8_t> ReadPictureFile(const std::string& path, FileSystem& fs) {
  std::optional<std::vector<std::uint8_t>> bytes = ReadFileWithin(path, kPictureFileLimit, fs);
  if (!bytes) throw PictureError(PictureProblem::TooLarge);
  return std::move(*bytes);
}

std::string FillInTooLarge(const std::string& text, const PictureError& e) {
  return FillIn(text,
                {std::to_string(e.width()), std::to_string(e.height()),
                 std::to_string(kMaxPicturePixels / 1'000'000), std::to_string(kMaxPictureSide)});
}

void InsertConvertedPicture(const std::string& firmwarePath, const std::string& picturePath,
                            const ConversionOptions& conversion, int n, IPatchHost& host,
                            FileSystem& fs, const InsertOptions& options) {
  InsertLogoMadeBy(firmwarePath, n, host, fs, options,
                   [&] { return ConvertPicture(ReadPictureFile(picturePath, fs), conversion); });
}

}  // namespace emblemix
