// What emblemix-cli prints, a line each, from the one table of the
// program's texts (tests/support/expected_texts.h).
#pragma once

#include <string>

#include "tests/support/expected_texts.h"

namespace emblemix::stress {

namespace texts = emblemix::testing::texts;

inline const std::string kBadFirmware = std::string(texts::kBadFirmware) + "\n";
inline const std::string kNoLogoSupport = std::string(texts::kNoLogoSupport) + "\n";
inline const std::string kBadPicture = std::string(texts::kBadPicture) + "\n";
inline const std::string kNoTempFile = std::string(texts::kNoTempFile) + "\n";
inline const std::string kVerifyFailed = std::string(texts::kVerifyFailed) + "\n";
inline const std::string kWrittenSource = std::string(texts::kWrittenSource) + "\n";
inline const std::string kWrittenNew = std::string(texts::kWrittenNew) + "\n";

}  // namespace emblemix::stress
