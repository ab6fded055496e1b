// The OK command: validate, convert, write the patched copy, replace the
// source.
#include "engine/logo_insertion.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "engine/firmware_image.h"
#include "engine/le_word.h"
#include "engine/utf.h"

namespace emblemix {

std::string MakeOutputPath(const std::string& firmwarePath) {
  const std::size_t length = Utf8Length(firmwarePath);
  const std::size_t kept = length > 4 ? length - 4 : 0;
  return firmwarePath.substr(0, Utf8PrefixBytes(firmwarePath, kept)) + "new.dat";
}

std::uint16_t NewChecksum(std::uint16_t wChecksum, std::uint16_t wSlotSum,
                          std::uint16_t wImageSum) {
  return static_cast<std::uint16_t>(wChecksum + wSlotSum - wImageSum);
}

void WritePatchedFirmware(File& firmware, File& output, int n, const LogoSlotImage& image,
                          std::uint16_t wNewChecksum) {
  std::array<std::uint8_t, 2> checksum;
  StoreWordLE(checksum.data(), wNewChecksum);
  const std::uint32_t slotStart = LogoSlotOffset(n);
  // Replaces the bytes of `block` (at file offset `offset`) that fall into
  // [start, start + replacement.size()).
  const auto patch = [](std::span<std::uint8_t> block, std::uint32_t offset, std::uint32_t start,
                        std::span<const std::uint8_t> replacement) {
    const std::uint32_t end = offset + static_cast<std::uint32_t>(block.size());
    const std::uint32_t lo = std::max(offset, start);
    const std::uint32_t hi = std::min<std::uint32_t>(end, start + static_cast<std::uint32_t>(replacement.size()));
    if (lo < hi) std::copy(&replacement[lo - start], &replacement[hi - start], &block[lo - offset]);
  };

  std::array<std::uint8_t, 64 * 1024> buffer;
  for (std::uint32_t offset = 0; offset < FIRMWARE_SIZE;) {
    const std::span<std::uint8_t> block(buffer.data(),
                                        std::min<std::size_t>(buffer.size(), FIRMWARE_SIZE - offset));
    if (firmware.ReadFull(block) != block.size()) {
      // The source got shorter since it was validated.
      throw FileError(FileError::endOfFile, 0, firmware.name());
    }
    patch(block, offset, slotStart, image);
    patch(block, offset, CHECKSUM_OFFSET, checksum);
    output.Write(block);
    offset += static_cast<std::uint32_t>(block.size());
  }
}

std::string ReplaceSource(const std::string& firmwarePath, const std::string& outputPath,
                          FileSystem& fs) {
  File source(fs);
  if (!source.Open(firmwarePath, OpenMode::WriteKeep)) return STATUS_WRITTEN_NEW;
  source.Close();
  // One step: the source path holds the old or the complete new firmware at
  // every moment.
  fs.Rename(fs.ResolvePath(outputPath), fs.ResolvePath(firmwarePath));
  return STATUS_WRITTEN_SOURCE;
}

void InsertLogo(const std::string& firmwarePath, const std::string& picturePath, int n,
                std::string& outputPath, IPatchHost& host, FileSystem& fs) {
  if (n < 1 || n > LOGO_SLOT_COUNT) throw std::out_of_range("logo number out of range");
  host.SetLogoNumber(n);
  host.SetStatusText("");
  outputPath = MakeOutputPath(firmwarePath);

  File firmware(fs);
  const FirmwareCheck check = ValidateFirmware(firmware, firmwarePath, n);
  if (check.nVerdict != FirmwareVerdict::Valid) {
    host.ShowMessage(check.nVerdict == FirmwareVerdict::BadFormat ? MSG_BAD_FIRMWARE
                                                                  : MSG_NO_LOGO_SUPPORT);
    firmware.Close();
    return;
  }
  firmware.Close();

  File picture(fs);
  const LogoPicture bmp = ReadLogoPicture(picture, picturePath);
  if (!IsLogoPicture(bmp)) {
    host.ShowMessage(MSG_BAD_LOGO);
    picture.Close();
    return;
  }
  const ConvertedLogo logo = ConvertLogo(bmp);
  const std::uint16_t wNewChecksum = NewChecksum(check.wChecksum, check.wSlotSum, logo.wSum);

  File output(fs);
  output.Open(outputPath, OpenMode::CreateEmpty);  // a failure shows at the next open
  output.Close();
  firmware.Open(firmwarePath, OpenMode::Read);  // a failure shows at the first read
  if (!output.Open(outputPath, OpenMode::WriteExisting)) {
    host.ShowMessage(MSG_NO_TEMP_FILE);
    firmware.Close();
    return;
  }
  try {
    WritePatchedFirmware(firmware, output, n, logo.image, wNewChecksum);
    output.Flush();
    output.Close();
  } catch (const FileError&) {
    // No incomplete firmware may be left where someone could flash it.
    output.Abort();
    try {
      fs.Remove(output.name());
    } catch (const FileError&) {
      // The error being reported matters more than this one.
    }
    throw;
  }
  firmware.Close();

  host.SetLogoNumber(n == LOGO_SLOT_COUNT ? 1 : n + 1);
  host.SetStatusText(ReplaceSource(firmwarePath, outputPath, fs));
  picture.Close();
}

}  // namespace emblemix
