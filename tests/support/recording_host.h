// An IPatchHost that writes down every call, in order: "number 3",
// "status " (cleared), "status OverSource", "message BadPicture"...
#pragma once

#include <string>
#include <vector>

#include "engine/logo_insertion.h"

namespace emblemix::testing {

inline const char* NameOf(Rejection why) {
  switch (why) {
    case Rejection::BadFirmware:
      return "BadFirmware";
    case Rejection::NoLogoSupport:
      return "NoLogoSupport";
    case Rejection::BadPicture:
      return "BadPicture";
    case Rejection::NoOutputFile:
      return "NoOutputFile";
    case Rejection::WrittenFileBad:
      return "WrittenFileBad";
  }
  return "?";
}

class RecordingHost final : public IPatchHost {
 public:
  void ShowMessage(Rejection why) override {
    calls.push_back(std::string("message ") + NameOf(why));
  }
  void ClearStatus() override { calls.push_back("status "); }
  void SetStatus(Destination where) override {
    calls.push_back(where == Destination::OverSource ? "status OverSource" : "status BesideSource");
  }
  void SetLogoNumber(int n) override { calls.push_back("number " + std::to_string(n)); }

  std::vector<std::string> calls;
};

}  // namespace emblemix::testing
