// Logo insertion: the OK command from end to end. InsertLogo validates the
// firmware, converts the picture, writes the patched firmware beside the
// source, advances the logo number and puts the new file in the source's
// place when the source is writable. It reports through IPatchHost and lets
// FileError pass to its caller.
#pragma once

#include <cstdint>
#include <string>

#include "engine/file.h"
#include "engine/logo_picture.h"

namespace emblemix {

inline constexpr char MSG_BAD_FIRMWARE[] =
    "Неверный формат исходного файла прошивки";
inline constexpr char MSG_NO_LOGO_SUPPORT[] =
    "Данная версия ПО весов не поддерживает печать логотипа";
inline constexpr char MSG_BAD_LOGO[] = "Ошибка формата файла логотипа";
inline constexpr char MSG_NO_TEMP_FILE[] =
    "Невозможно создать временный файл в данной папке";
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
// "new.dat".
std::string MakeOutputPath(const std::string& firmwarePath);

// The checksum word that keeps the total at 0 when slot contents with word
// sum wSlotSum are replaced by contents with word sum wImageSum.
std::uint16_t NewChecksum(std::uint16_t wChecksum, std::uint16_t wSlotSum,
                          std::uint16_t wImageSum);

// Copies the open firmware file to the open output file with slot n replaced
// by `image` and the checksum word by wNewChecksum. Raises FileError when a
// read or write fails, or (endOfFile) when the firmware ends early.
void WritePatchedFirmware(File& firmware, File& output, int n, const LogoSlotImage& image,
                          std::uint16_t wNewChecksum);

// Puts the output file in the place of the firmware file when the firmware
// can be opened for writing, in one atomic rename, and returns
// STATUS_WRITTEN_SOURCE; otherwise leaves both as they are and returns
// STATUS_WRITTEN_NEW. A failing rename raises FileError.
std::string ReplaceSource(const std::string& firmwarePath, const std::string& outputPath,
                          FileSystem& fs = NativeFileSystem());

// The OK command. n is the logo number (1 to 12); outputPath receives the
// output path. Failures the command detects go to host.ShowMessage; file
// failures raise FileError. A failure while the output file is being
// written removes that file before the error leaves.
void InsertLogo(const std::string& firmwarePath, const std::string& picturePath, int n,
                std::string& outputPath, IPatchHost& host, FileSystem& fs = NativeFileSystem());

}  // namespace emblemix
