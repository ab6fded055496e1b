// Output refusals worded from the string table.
#include "ui/output_guard.h"

#include <vector>

#include "base/fill_in.h"
#include "engine/output_check.h"
#include "res/resource.h"
#include "ui/win/app.h"
#include "ui/win/message_box.h"

// Puts one output path through the engine's output check, against at most one input, and turns a
// conflict into a worded stop box and a false answer.
bool MayWriteOutput(HWND owner, const std::string& input, const std::string& output) {
  using emblemix::OutputConflict;
  // An empty `input` becomes an empty list, not a list holding an empty path.
  const emblemix::OutputCheck check =
      emblemix::CheckOutputs(input.empty() ? std::vector<std::string>{} : std::vector{input},
                             {output}, emblemix::NativeFileSystem());
  // Each conflict sets its own text; None returns before `id` is used.
  UINT id = 0;
  switch (check.conflict) {
    case OutputConflict::None:
      return true;
    case OutputConflict::IsInput:
    case OutputConflict::NamedTwice:
      id = IDS_OUTPUT_IS_INPUT;
      break;
    case OutputConflict::IsFirmware:
      id = IDS_OUTPUT_IS_FIRMWARE;
      break;
  }
  win::ReportError(owner, emblemix::FillIn(win::App::Current().LoadText(id), {output}));
  return false;
}
