// emblemix-cli's text logos: `text TEXT OUT.bmp` and `insert FIRMWARE --text
// TEXT NUMBER`, their options and their messages, and the caption that
// `convert --caption` draws with the same --font, --size and --bold.
// cli_main.cc registers the options and runs these.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "engine/file.h"
#include "engine/logo_picture.h"
#include "engine/picture/logo_conversion.h"
#include "engine/picture/text_logo.h"

namespace emblemix::cli {

// Bad usage of a text option: cli_main.cc words it as any other.
struct TextUsageError {
  std::string problem;
};

// The text logo's options, shared by text and insert --text (only one
// command runs).
struct TextFlags {
  std::string text;  // insert --text
  std::string font, size, align, frame;
  bool bold = false;

  // Adds --font, --size, --align, --bold, --frame, and --text when asked.
  void AddTo(CLI::App& command, bool withText);
  // True when --text was given (even empty).
  bool HasText() const { return textOption_ != nullptr && textOption_->count() > 0; }
  // True when any option but --text was given.
  bool Given() const;
  // True when --align or --frame was given, which a caption does not take.
  bool TextOnlyGiven() const { return !align.empty() || !frame.empty(); }

 private:
  CLI::Option* textOption_ = nullptr;
};

// The font file the flags name, else the system's sans-serif
// (DefaultFontPath): an input of the command either way. Asked once a
// command, so that the file checked is the file read.
std::string FontPathOf(const TextFlags& flags);

// The dots of `text` as the flags say, with the font file `fontPath`
// (FontPathOf). Raises TextUsageError, TextLogoError and FileError.
LogoSlotImage MakeTextLogo(const std::string& text, const TextFlags& flags,
                           const std::string& fontPath, FileSystem& fs);

// The size --size gives a caption: a number, or auto (none). Raises
// TextUsageError.
std::optional<int> CaptionSizeOf(const TextFlags& flags);

// The caption `text` at the flags' size and bold, with the font file
// `fontPath` (FontPathOf); none for a text of no line, whose font is not
// read. Raises TextUsageError, and reading the font, TextLogoError and
// FileError.
std::optional<Caption> MakeCaption(const std::string& text, const TextFlags& flags,
                                   const std::string& fontPath, FileSystem& fs);

// The text command: names are TEXT OUT.bmp; `preview`, when given, gets the
// logo at 4x as a PNG. Raises as MakeTextLogo; returns the exit code.
int RunTextCommand(const std::vector<std::string>& names, const TextFlags& flags,
                   const std::string& fontPath, const std::optional<std::string>& preview,
                   FileSystem& fs);

// The file of the system's sans-serif font that has Cyrillic: fontconfig's
// choice for "sans-serif:lang=ru" on Linux; Arial, else Segoe UI, from the
// Windows fonts folder. Empty when there is none.
std::string DefaultFontPath();

}  // namespace emblemix::cli
