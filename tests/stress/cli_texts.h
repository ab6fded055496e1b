// What emblemix-cli prints, written out here as a user reads it, so that the
// tests check the command's words and not the program's own constants.
#pragma once

namespace emblemix::stress {

inline constexpr char kBadFirmware[] = "Неверный формат исходного файла прошивки\n";
inline constexpr char kNoLogoSupport[] = "Данная версия ПО весов не поддерживает печать логотипа\n";
inline constexpr char kBadPicture[] = "Ошибка формата файла логотипа\n";
inline constexpr char kNoTempFile[] = "Невозможно создать временный файл в данной папке\n";
inline constexpr char kVerifyFailed[] =
    "Проверка записанной прошивки не прошла. Исходный файл не изменён.\n";
inline constexpr char kWrittenSource[] = "ОК: Новая прошивка записана в исходный файл\n";
inline constexpr char kWrittenNew[] = "ОК: Новая прошивка записана в файл  *new.dat\n";

}  // namespace emblemix::stress
