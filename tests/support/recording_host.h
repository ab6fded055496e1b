// An IPatchHost that writes down what the dialog would show, in order:
// "number 3", "status " (cleared), "status OverSource", "message BadPicture"...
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
  // Written as the dialog shows each: the number and an empty status line
  // at the start, then a message, or the next number and the status.
  void Started(int n) override {
    calls.push_back("number " + std::to_string(n));
    calls.push_back("status ");
  }
  void Refused(Rejection why) override { calls.push_back(std::string("message ") + NameOf(why)); }
  void Written(Destination where, int next) override {
    calls.push_back("number " + std::to_string(next));
    calls.push_back(where == Destination::OverSource ? "status OverSource" : "status BesideSource");
  }

  std::vector<std::string> calls;
};

// One OK command with a RecordingHost: what the dialog would show, and the
// text of a FileError that left the command ("" when none did).
struct InsertRun {
  std::vector<std::string> calls;
  std::string error;
};
inline InsertRun RunInsert(const std::string& firmware, const std::string& picture, int n,
                           FileSystem& fs = NativeFileSystem(),
                           const InsertOptions& options = InsertOptions{}) {
  RecordingHost host;
  InsertRun run;
  try {
    InsertLogo(firmware, picture, n, host, fs, options);
  } catch (const FileError& e) {
    run.error = e.text();
  }
  run.calls = host.calls;
  return run;
}

}  // namespace emblemix::testing
