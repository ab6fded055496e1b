// Logo insertion: the OK command from end to end. InsertLogo validates the
// firmware, converts the picture, writes the patched firmware into a
// temporary file of its own beside the source, reads it back to verify it,
// advances the logo number and puts the new file in the source's place when
// the source is writable (else beside it as ...new.dat). It reports through
// IPatchHost and lets FileError pass to its caller.
#pragma once

#include <cstdint>
#include <string>

#include "engine/file.h"
#include "engine/firmware_image.h"
#include "engine/logo_picture.h"

namespace emblemix {

inline constexpr char MSG_BAD_FIRMWARE[] =
    "Неверный формат исходного файла прошивки";
inline constexpr char MSG_NO_LOGO_SUPPORT[] =
    "Данная версия ПО весов не поддерживает печать логотипа";
inline constexpr char MSG_BAD_LOGO[] = "Ошибка формата файла логотипа";
inline constexpr char MSG_NO_TEMP_FILE[] =
    "Невозможно создать временный файл в данной папке";
inline constexpr char MSG_VERIFY_FAILED[] =
    "Проверка записанной прошивки не прошла. Исходный файл не изменён.";
// Both status texts begin with the Cyrillic letters О and К.
inline constexpr char STATUS_WRITTEN_SOURCE[] =
    "ОК: Новая прошивка записана в исходный файл";
inline constexpr char STATUS_WRITTEN_NEW[] =
    "ОК: Новая прошивка записана в файл  *new.dat";

// Where InsertLogo reports. All texts are UTF-8.
class IPatchHost {
 public:
  virtual ~IPatchHost() = default;
  // Shows a failure message and returns when the user has seen it.
  virtual void ShowMessage(const std::string& text) = 0;
  // Puts a text into the status line ("" clears it).
  virtual void SetStatusText(const std::string& text) = 0;
  // Stores and displays the logo number (1 to 12).
  virtual void SetLogoNumber(int n) = 0;
};

// The firmware path without its last four characters (not bytes), plus
// "new.dat". The cut stops at the last path separator ('/' or '\\'), so the
// output always lies in the firmware's own folder.
std::string MakeOutputPath(const std::string& firmwarePath);

// The checksum word that keeps the total at 0 when slot contents with word
// sum wSlotSum are replaced by contents with word sum wImageSum.
std::uint16_t NewChecksum(std::uint16_t wChecksum, std::uint16_t wSlotSum,
                          std::uint16_t wImageSum);

// Copies the open firmware file to the open output file with slot n replaced
// by `image` and the checksum word by wNewChecksum, and returns the sums of
// the firmware as it was read (for slot n). Raises FileError when a read or
// write fails, or (endOfFile) when the firmware ends early.
FirmwareCheck WritePatchedFirmware(File& firmware, File& output, int n,
                                   const LogoSlotImage& image, std::uint16_t wNewChecksum);

// Reads the written firmware back from its start: true when it is exactly
// FIRMWARE_SIZE bytes, Valid for slot n and slot n holds `image`. A failed
// read raises FileError.
bool VerifyWrittenFirmware(File& written, int n, const LogoSlotImage& image);

// The OK command. n is the logo number (1 to 12). Failures the command
// detects go to host.ShowMessage; file failures raise FileError. Whatever
// fails, the source is untouched and the temporary file removed.
void InsertLogo(const std::string& firmwarePath, const std::string& picturePath, int n,
                IPatchHost& host, FileSystem& fs = NativeFileSystem());

}  // namespace emblemix
