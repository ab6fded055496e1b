// The plain-text words of emblemix-cli and the browser page.
#include "job/plain_texts.h"

#include <cstdio>
#include <iterator>
#include <utility>

#include "base/fill_in.h"
#include "emblemix_texts.h"
#include "engine/logo_slots.h"

namespace emblemix {

const char* TextOf(Rejection why) {
  switch (why) {
    case Rejection::BadFirmware:
      return texts::kMsgBadFirmware;
    case Rejection::NoLogoSupport:
      return texts::kMsgNoLogoSupport;
    case Rejection::BadPicture:
      return texts::kMsgBadPicture;
    case Rejection::NoOutputFile:
      return texts::kMsgNoOutputFile;
    case Rejection::WrittenFileBad:
      return texts::kMsgWrittenFileBad;
  }
  return "";
}

const char* TextOf(Destination where) {
  return where == Destination::OverSource ? texts::kStatusOverSource : texts::kStatusBesideSource;
}

std::string TextOf(const PictureError& e) {
  switch (e.problem()) {
    case PictureProblem::NotAPicture:
      return texts::kPictureNotAPicture;
    case PictureProblem::Damaged:
      return texts::kPictureDamaged;
    case PictureProblem::Unsupported:
      return texts::kPictureUnsupported;
    case PictureProblem::TooLarge:
      if (e.width() == 0) return texts::kPictureTooLargeFile;
      return FillInTooLarge(texts::kPictureTooLarge, e);
  }
  return "";
}

std::string TextOf(const TextLogoError& e) {
  switch (e.problem()) {
    case TextProblem::NotAFont:
      return texts::kTextNotAFont;
    case TextProblem::MissingGlyphs:
      return FillIn(texts::kTextMissingGlyphs, {e.missing()});
    case TextProblem::DoesNotFit:
      return texts::kTextDoesNotFit;
    case TextProblem::NoText:
      return texts::kTextEmpty;
    case TextProblem::TooManyLines:
      return texts::kTextTooManyLines;
  }
  return "";
}

std::string CaptionTextOf(const TextLogoError& e) {
  if (e.problem() == TextProblem::TooManyLines) return texts::kCaptionTooManyLines;
  return TextOf(e);
}

namespace {

// The Russian and English sentence of a recipe's refusal, its mark unfilled.
std::pair<const char*, const char*> RecipeSentences(RecipeProblem problem) {
  switch (problem) {
    case RecipeProblem::TooLarge:
      return {texts::kRecipeTooLarge, texts::kRecipeTooLargeEnglish};
    case RecipeProblem::NotJson:
      return {texts::kRecipeNotJson, texts::kRecipeNotJsonEnglish};
    case RecipeProblem::UnknownKey:
      return {texts::kRecipeUnknownKey, texts::kRecipeUnknownKeyEnglish};
    case RecipeProblem::MissingKey:
      return {texts::kRecipeMissingKey, texts::kRecipeMissingKeyEnglish};
    case RecipeProblem::WrongType:
      return {texts::kRecipeWrongType, texts::kRecipeWrongTypeEnglish};
    case RecipeProblem::OutOfRange:
      return {texts::kRecipeOutOfRange, texts::kRecipeOutOfRangeEnglish};
    case RecipeProblem::UnknownValue:
      return {texts::kRecipeUnknownValue, texts::kRecipeUnknownValueEnglish};
    case RecipeProblem::Excluded:
      return {texts::kRecipeExcluded, texts::kRecipeExcludedEnglish};
    case RecipeProblem::NotTheSource:
      return {texts::kRecipeNotTheSource, texts::kRecipeNotTheSourceEnglish};
    case RecipeProblem::NotTheFont:
      return {texts::kRecipeNotTheFont, texts::kRecipeNotTheFontEnglish};
  }
  return {"", ""};
}

}  // namespace

std::string TextOf(const RecipeError& e) {
  return FillIn(RecipeSentences(e.problem()).first, {e.key()});
}

std::string EnglishOf(const RecipeError& e) {
  return FillIn(RecipeSentences(e.problem()).second, {e.key()});
}

std::string NumberRangeText() {
  return FillIn(texts::kNumberRange, {std::to_string(LOGO_SLOT_COUNT)});
}

std::string NumberRangeEnglish() {
  return FillIn(texts::kNumberRangeEnglish, {std::to_string(LOGO_SLOT_COUNT)});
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

std::string ThresholdUsage(std::string_view name) {
  return std::string(name) + " takes a number from 0 to 255, or auto";
}

std::string GammaUsage(std::string_view name) {
  char text[96];
  std::snprintf(text, sizeof text, "%.*s takes a number from %g to %g",
                static_cast<int>(name.size()), name.data(), kMinGamma, kMaxGamma);
  return text;
}

std::string ToneUsage(std::string_view name) {
  return std::string(name) + " takes a whole number from -" + std::to_string(kToneLimit) + " to " +
         std::to_string(kToneLimit);
}

std::string DitherUsage(std::string_view name) {
  std::string text = std::string(name) + " takes ";
  const std::size_t count = std::size(kDitherNames);
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += i + 1 == count ? " or " : ", ";
    text += kDitherNames[i].name;
  }
  return text;
}

std::string BlackShareText(int percent) {
  return FillIn(texts::kBlackShare, {std::to_string(percent)});
}

}  // namespace emblemix
