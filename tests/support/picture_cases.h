// The converter's picture table: files made by tests/data/make_pictures.sh,
// each with the result expected from it. Plain C++ (no test framework), so
// that the native tests and a Windows program under Wine hold both picture
// decoders to the same results.
#pragma once

#include <string>
#include <vector>

#include "engine/picture/picture_decoder.h"

namespace emblemix::testing {

// Checks every picture of the table in `folder` through `decoder`; returns
// one line per failure (empty when all hold).
std::vector<std::string> CheckPictureTable(const std::string& folder, PictureDecoder& decoder);

}  // namespace emblemix::testing
