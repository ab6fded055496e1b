// The words of the front ends that show the engine's outcomes as plain text,
// emblemix-cli and the browser page: the sentence of the table of texts
// (job/texts.txt, emblemix_texts.h) for each refusal and outcome, with its
// marks filled in, and the reports of `check` and `slots`, written once for
// both.
#pragma once

#include <string>
#include <string_view>

#include "engine/firmware_image.h"
#include "engine/logo_insertion.h"
#include "engine/picture/logo_conversion.h"
#include "engine/picture/picture_decoder.h"
#include "engine/picture/text_logo.h"
#include "job/logo_job.h"
#include "job/recipe.h"

namespace emblemix {

const char* TextOf(Rejection why);
// Both begin with the Cyrillic letters О and К; "файл  *new.dat" has two
// spaces.
const char* TextOf(Destination where);
std::string TextOf(const PictureError& e);
// What a refused text logo says.
std::string TextOf(const TextLogoError& e);
// What a refused caption says: as a text logo, but for its own number of
// lines.
std::string CaptionTextOf(const TextLogoError& e);
// The refusal of a firmware that is not Valid.
const char* RefusalOf(FirmwareVerdict verdict);

// IDS_NUMBER_RANGE with the slot count filled in: in Russian, or in the
// CLI's English.
std::string NumberRangeText();
std::string NumberRangeEnglish();

// The refusals of a conversion option that emblemix-cli and the page's API
// share (in English, as the CLI speaks); `name` is the option as the caller
// writes it ("--gamma" or "gamma"), the ranges and names are the engine's.
std::string ThresholdUsage(std::string_view name);  // NAME takes a number from 0 to 255, or auto
std::string GammaUsage(std::string_view name);      // NAME takes a number from 0.1 to 10
std::string ToneUsage(std::string_view name);       // NAME takes a whole number from -100 to 100
std::string DitherUsage(std::string_view name);     // NAME takes floyd-steinberg, ... or sierra

// Why a recipe is refused, its key or name filled in: in Russian (the
// page), or in the CLI's English.
std::string TextOf(const RecipeError& e);
std::string EnglishOf(const RecipeError& e);

// The warning of a logo whose dots are more than half black (`percent`
// their rounded share).
std::string BlackShareText(int percent);

// What `check FIRMWARE N` prints: the verdict and the sums in hex.
std::string CheckReport(const FirmwareCheck& check, int n);
// What `slots FIRMWARE` prints: the verdict and, for a Valid firmware, one
// tab-separated line a slot (number, empty or logo, dots, word sum).
std::string SlotsReport(const FirmwareSlots& firmware);

}  // namespace emblemix
