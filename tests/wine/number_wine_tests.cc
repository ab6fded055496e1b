// The Wine cases of the logo number: typing and pasting into its edit, and
// its spin button.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/wine/check.h"
#include "tests/wine/program_driver.h"
#include "tests/wine/suite.h"

namespace wt {
namespace {

// Says in Russian that the logo number must be from 1 to 12. TypingCase compares the whole text,
// so any rewording of the box must be repeated here.
const std::wstring kRangeMessage = L"Номер логотипа должен иметь значение от 1 до 12";

// Presses OK with no file chosen and returns the number edit's text while
// the command's error box is open: the number that this OK used.
std::wstring NumberUsedByNextOk(Program& program) {
  Click(program.Item(IDOK));
  const HWND box = program.WaitForMessageBox();
  // A marker instead of a number makes the caller's comparison fail and show why.
  if (!box) return L"<no box after OK>";
  const std::wstring number = program.Number();
  CHECK_EQ(program.ReadMessageBox(box).text, kUnnamedNotFound);
  CHECK(program.CloseWith(box, IDOK));
  return number;
}

// One action on the number edit. Select uses only start and end; the other kinds use only text.
struct EditStep {
  enum Kind { Select, Type, Paste, SetText } kind;
  std::wstring text;
  int start = 0;
  int end = 0;
};
EditStep Sel(int start, int end) { return {EditStep::Select, L"", start, end}; }
EditStep Type(std::wstring chars) { return {EditStep::Type, std::move(chars)}; }
EditStep Paste(std::wstring text) { return {EditStep::Paste, std::move(text)}; }
EditStep SetText(std::wstring text) { return {EditStep::SetText, std::move(text)}; }

struct TypingRow {
  const char* name;
  std::vector<EditStep> steps;  // applied to the edit holding "5"
  bool message;                 // the range message appears
  std::wstring textAfter;
  // With nullopt the selection is not checked.
  std::optional<Selection> selectionAfter;
  std::wstring nextOkUses;  // the number the next OK uses, as the edit shows it
};

const std::vector<TypingRow>& TypingRows() {
  // In the "07" row, typing 0 before the 5 gives "05", then the selected 5 is replaced by 7,
  // giving "07" with the caret at 2. In "pasted 0:" the expected 10 matches ':' being ten codes
  // after '0'.
  static const std::vector<TypingRow> rows = {
      {"0", {Sel(0, -1), Type(L"0")}, true, L"1", Selection{0, 1}, L"1"},
      {"00", {Sel(0, 0), Type(L"0"), Sel(1, 2), Type(L"0")}, true, L"1", Selection{0, 1}, L"1"},
      {"07", {Sel(0, 0), Type(L"0"), Sel(1, 2), Type(L"7")}, false, L"07", Selection{2, 2}, L"7"},
      {"13 after an unselected 1",
       {Sel(0, -1), Type(L"1"), Sel(1, 1), Type(L"3")},
       true,
       L"1",
       Selection{0, 1},
       L"1"},
      {"123 set as text", {SetText(L"123")}, false, L"123", std::nullopt, L"12"},
      {"emptied", {Sel(0, -1), Type(L"\b")}, true, L"1", Selection{0, 1}, L"1"},
      {"pasted 0:", {Sel(0, -1), Paste(L"0:")}, false, L"0:", Selection{2, 2}, L"10"},
      {"pasted space 5", {Sel(0, -1), Paste(L" 5")}, true, L"1", Selection{0, 1}, L"1"},
      {"typed letter refused", {Sel(0, -1), Type(L"a")}, false, L"5", std::nullopt, L"5"},
  };
  return rows;
}

void TypingCase(const TypingRow& row) {
  Program program;
  StartProgram(program);
  REQUIRE(program.SetNumber(5));
  HWND edit = program.Item(IDC_LOGO_NUMBER);
  HWND box = program.RunWatchingForBox([edit, &row] {
    for (const EditStep& step : row.steps) {
      switch (step.kind) {
        case EditStep::Select:
          // 0 and -1 select the whole text; equal values only place the caret.
          Send(edit, EM_SETSEL, static_cast<WPARAM>(step.start), step.end);
          break;
        case EditStep::Type:
          TypeInto(edit, step.text);
          break;
        case EditStep::Paste:
          // Replaces the selection in one piece without touching the clipboard; TRUE lets the edit
          // undo it.
          Send(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(step.text.c_str()));
          break;
        case EditStep::SetText:
          // Replaces the whole text, whatever is selected.
          Send(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(step.text.c_str()));
          break;
      }
    }
  });
  // The box is read and closed before FinishAction, because a modal box can hold up the step that
  // opened it.
  if (row.message) {
    REQUIRE(box != nullptr);
    const MessageBoxSeen seen = program.ReadMessageBox(box);
    CHECK_EQ(seen.text, kRangeMessage);
    CHECK_EQ(seen.caption, kTitle);
    CHECK(!seen.hasIcon);
    CHECK(program.CloseWith(box, IDOK));
  } else {
    RejectBox(program, box);
  }
  REQUIRE(program.FinishAction());
  RejectBox(program, program.MessageBoxWindow());  // a second, nested message
  CHECK_EQ(program.Number(), row.textAfter);
  if (row.selectionAfter) CHECK_EQ(SelectionOf(edit), *row.selectionAfter);
  // Comes last because OK can rewrite the edit: the "07" row must still show "07" above, but "7"
  // here.
  CHECK_EQ(NumberUsedByNextOk(program), row.nextOkUses);
}

// ---------------------------------------------------------------------------
// The spin button.

struct SpinRow {
  const char* name;
  int start;
  // true clicks the upper arrow, false the lower one.
  bool up;
  std::wstring shows;
};

// The number stops at both ends: up at 12 stays 12 and down at 1 stays 1, with no wrapping.
const SpinRow kSpinRows[] = {
    {"up from 9", 9, true, L"10"},
    {"up at 12", 12, true, L"12"},
    {"down at 1", 1, false, L"1"},
    {"down from 10", 10, false, L"9"},
};

void SpinCase(const SpinRow& row) {
  Program program;
  StartProgram(program);
  // A start of 1 relies on the dialog opening with 1.
  if (row.start != 1) REQUIRE(program.SetNumber(row.start));
  HWND spin = program.Item(IDC_NUMBER_SPIN);
  REQUIRE(spin != nullptr);
  RECT client;
  REQUIRE(GetClientRect(spin, &client));
  const int x = client.right / 2;
  // An eighth of the height in from the top or bottom edge, well inside one arrow: a height of 24
  // gives y = 3 for up and 20 for down.
  const int y = row.up ? client.bottom / 8 : client.bottom - 1 - client.bottom / 8;
  HWND box = program.RunWatchingForBox([spin, x, y] {
    Send(spin, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    // Releasing at once keeps it to a single step, as a held spin button goes on stepping.
    Send(spin, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  });
  RejectBox(program, box);
  REQUIRE(program.FinishAction());
  CHECK_EQ(program.Number(), row.shows);
  const int length = static_cast<int>(row.shows.size());
  // The caret must stand after the last digit with nothing selected, so "10" expects {2, 2}.
  CHECK_EQ(SelectionOf(program.Item(IDC_LOGO_NUMBER)), (Selection{length, length}));
  CHECK_EQ(NumberUsedByNextOk(program), row.shows);
}

}  // namespace

void RegisterNumberCases() {
  for (const TypingRow& row : TypingRows()) {
    // Capturing the row by reference is valid after this function returns, since both tables have
    // static storage.
    AddCase(std::string("typing/") + row.name, [&row] { TypingCase(row); });
  }
  for (const SpinRow& row : kSpinRows) {
    AddCase(std::string("spin/") + row.name, [&row] { SpinCase(row); });
  }
}

}  // namespace wt
