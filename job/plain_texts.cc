// The plain-text words of emblemix-cli and the browser page.
#include "job/plain_texts.h"

#include <cstdio>

#include "engine/logo_slots.h"

namespace emblemix {

const char* TextOf(Rejection why) {
  switch (why) {
    case Rejection::BadFirmware:
      return "Неверный формат исходного файла прошивки";
    case Rejection::NoLogoSupport:
      return "Данная версия ПО весов не поддерживает печать логотипа";
    case Rejection::BadPicture:
      return "Ошибка формата файла логотипа";
    case Rejection::NoOutputFile:
      return "Невозможно создать временный файл в данной папке";
    case Rejection::WrittenFileBad:
      return "Проверка записанной прошивки не прошла. Исходный файл не изменён.";
  }
  return "";
}

const char* TextOf(Destination where) {
  return where == Destination::OverSource ? "ОК: Новая прошивка записана в исходный файл"
                                          : "ОК: Новая прошивка записана в файл  *new.dat";
}

std::string TextOf(const PictureError& e) {
  switch (e.problem()) {
    case PictureProblem::NotAPicture:
      return "Файл не является рисунком, который можно прочитать";
    case PictureProblem::Damaged:
      return "Файл рисунка повреждён или обрезан";
    case PictureProblem::Unsupported:
      return "Рисунок такого вида не читается";
    case PictureProblem::TooLarge:
      if (e.width() == 0) return "Рисунок слишком большой";
      return "Рисунок слишком большой: " + std::to_string(e.width()) + " x " +
             std::to_string(e.height()) +
             " точек (не больше 100 мегапикселей и 30000 точек по стороне)";
  }
  return "";
}

std::string TextOf(const TextLogoError& e) {
  switch (e.problem()) {
    case TextProblem::NotAFont:
      return "Файл шрифта не подходит";
    case TextProblem::MissingGlyphs:
      return "Файл шрифта не подходит: в нём нет знаков " + e.missing();
    case TextProblem::DoesNotFit:
      return "Текст не помещается в логотип";
    case TextProblem::NoText:
      return "Текст пуст";
    case TextProblem::TooManyLines:
      return "В логотипе не больше четырёх строк текста";
  }
  return "";
}

const char* RefusalOf(FirmwareVerdict verdict) {
  return TextOf(verdict == FirmwareVerdict::BadFormat ? Rejection::BadFirmware
                                                      : Rejection::NoLogoSupport);
}

std::string CheckReport(const FirmwareCheck& check, int n) {
  char text[256];
  std::snprintf(text, sizeof text,
                "%s\ntotal:    0x%04X\nchecksum: 0x%04X\nslot %d:%s0x%04X\nsupport:  0x%04X\n",
                VerdictName(check.nVerdict), check.wTotal, check.wChecksum, n,
                n < 10 ? "   " : "  ", check.wSlotSum, check.wSupportSum);
  return text;
}

std::string SlotsReport(const FirmwareSlots& firmware) {
  std::string text = std::string(VerdictName(firmware.verdict)) + "\n";
  if (!firmware.slots) return text;
  for (int n = 1; n <= LOGO_SLOT_COUNT; ++n) {
    const SlotSummary summary = SummarizeSlot((*firmware.slots)[static_cast<std::size_t>(n - 1)]);
    char line[64];
    std::snprintf(line, sizeof line, "%d\t%s\t%d\t0x%04X\n", n,
                  summary.state == SlotState::Empty ? "empty" : "logo", summary.dots,
                  summary.wordSum);
    text += line;
  }
  return text;
}

std::string BlackShareText(int percent) {
  return "Чёрных точек " + std::to_string(percent) +
         " %: большие чёрные области печатаются хуже и быстрее изнашивают печатающую головку";
}

}  // namespace emblemix
