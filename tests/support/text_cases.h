// Text logos whose dots are kept in tests/data/text/NAME.bmp: the native
// tests (tests/text_logo_test.cc) and the Wine tests of emblemix-cli.exe
// (tests/wine/cli_wine_tests.cc) both draw them with emblemix-cli text and
// compare, so that the Linux and the Windows programs are seen to draw the
// same dots. The files were made by emblemix-cli text; a change of the
// renderer shows here on purpose, and the files are then made again.
// Header-only, standard library only.
#pragma once

#include <string>
#include <vector>

namespace emblemix::testing {

inline const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const std::string kLiberationSans =
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";

struct TextLogoCase {
  std::string name;  // tests/data/text/NAME.bmp
  std::string font;
  std::string text;
  std::vector<std::string> options;
};

inline const std::vector<TextLogoCase>& TextLogoCases() {
  static const std::vector<TextLogoCase> cases = {
      {"dejavu-two-lines", kDejaVuSans, "Магазин «Ромашка»\\nтел. 123-45-67", {}},
      {"liberation-four-lines-bold-frame-left",
       kLiberationSans,
       "ИП Иванов\nМясо, рыба\nОвощи\n№ 12, 24 часа",
       {"--bold", "--frame", "2", "--align", "left"}},
      {"dejavu-size-right", kDejaVuSans, "Весна", {"--size", "24", "--align", "right"}},
      {"liberation-long-name", kLiberationSans, "Пекарня на Садовой", {"--frame", "1"}},
  };
  return cases;
}

}  // namespace emblemix::testing
