// Reads the system menu of Emblemix's dialog from outside, through the hook
// DLL built beside the driver (system_menu_probe.cc).
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/wine/program_driver.h"

namespace wt {

struct MenuItemSeen {
  unsigned id = 0;
  bool separator = false;
  std::wstring text;
};

// The items of the dialog's system menu, top to bottom; nullopt when the
// probe could not be loaded into the program or did not answer, an empty
// list when the dialog has no system menu.
std::optional<std::vector<MenuItemSeen>> ReadSystemMenu(const Program& program);

}  // namespace wt
