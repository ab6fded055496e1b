// The program's texts as a user reads them, written out once for every test
// (native, stress, fuzz, browser-engine and Wine): the tests check the
// words, never the program's own constants. Each text comes as UTF-8
// (kName) and as UTF-16 for the Wine tests (kNameW). Header-only.
#pragma once

namespace emblemix::testing::texts {

#define EMBLEMIX_EXPECTED_TEXT(name, text) \
  inline constexpr char name[] = text;     \
  inline constexpr wchar_t name##W[] = L"" text;

EMBLEMIX_EXPECTED_TEXT(kBadFirmware, "Неверный формат исходного файла прошивки")
EMBLEMIX_EXPECTED_TEXT(kNoLogoSupport, "Данная версия ПО весов не поддерживает печать логотипа")
EMBLEMIX_EXPECTED_TEXT(kBadPicture, "Ошибка формата файла логотипа")
EMBLEMIX_EXPECTED_TEXT(kNoTempFile, "Невозможно создать временный файл в данной папке")
// %1: the picture's path.
EMBLEMIX_EXPECTED_TEXT(kPictureIsOutput,
                       "Файл логотипа %1 совпадает с файлом, который будет записан")
EMBLEMIX_EXPECTED_TEXT(kVerifyFailed,
                       "Проверка записанной прошивки не прошла. Исходный файл не изменён.")
// Both begin with the Cyrillic letters О and К; "файл  *new.dat" has two spaces.
EMBLEMIX_EXPECTED_TEXT(kWrittenSource, "ОК: Новая прошивка записана в исходный файл")
EMBLEMIX_EXPECTED_TEXT(kWrittenNew, "ОК: Новая прошивка записана в файл  *new.dat")
EMBLEMIX_EXPECTED_TEXT(kInvertedPalette,
                       "Палитра рисунка обратная: на этикетке чёрное и белое поменяются местами")

#undef EMBLEMIX_EXPECTED_TEXT

}  // namespace emblemix::testing::texts
