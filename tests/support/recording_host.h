// An IPatchHost that writes down every call, in order.
#pragma once

#include <string>
#include <vector>

#include "engine/logo_insertion.h"

namespace emblemix::testing {

class RecordingHost final : public IPatchHost {
 public:
  void ShowMessage(const std::string& text) override { calls.push_back("message " + text); }
  void SetStatusText(const std::string& text) override { calls.push_back("status " + text); }
  void SetLogoNumber(int n) override { calls.push_back("number " + std::to_string(n)); }

  std::vector<std::string> calls;
};

}  // namespace emblemix::testing
