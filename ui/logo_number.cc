// The logo number selector: typing into the number edit and clicking the
// up-down control beside it. The number lives in m_nLogoNumber (1 to 12);
// the edit shows it.
#include "ui/patch_dlg.h"

#include <commctrl.h>

namespace {

constexpr char kNumberOutOfRange[] = "Номер логотипа должен иметь значение от 1 до 12";

}  // namespace

// EN_CHANGE of the number edit. Reads at most two characters and takes the
// low seven bits of each, with no digit test: "07" is 7, "0:" is 10, and
// "123" is read as "12". A value from 1 to 12 is stored and the text left as
// typed; anything else (an empty edit too) brings up the range message and
// resets the edit to "1", selected, whose EN_CHANGE stores 1.
void CPatchDlg::OnChangeLogoNumber() {
  const std::wstring text = m_editNumber.ReadText(2);
  if (!text.empty()) {
    const int a = text[0] & 0x7F;
    const int value = text.size() == 2 ? 10 * a + (text[1] & 0x7F) - 528 : a - 48;
    if (value >= 1 && value <= 12) {
      m_nLogoNumber = value;
      return;
    }
  }
  ShowMessageBox(kNumberOutOfRange, MB_OK);
  m_editNumber.SetSel(0, -1);
  m_editNumber.ReplaceSel("1");
  m_editNumber.SetSel(0, -1);
}

// UDN_DELTAPOS of the up-down control, sent for every click of an arrow
// (and every repeat while an arrow is held). With the ascending range set at
// start the upper arrow proposes a positive step and the lower arrow a
// negative one. The answer TRUE keeps the control's own position from
// moving: only the clicks count.
void CPatchDlg::OnSpinDeltaPos(win::Message& m) {
  const auto* change = reinterpret_cast<const NMUPDOWN*>(m.lParam);
  if (change->iDelta > 0) OnSpinUp();
  if (change->iDelta < 0) OnSpinDown();
  m.result = TRUE;
}

// No wrap-around: 12 stays 12. The edit is rewritten in every case.
void CPatchDlg::OnSpinUp() {
  if (m_nLogoNumber < 12) ++m_nLogoNumber;
  ShowLogoNumber();
}

// No wrap-around: 1 stays 1. The edit is rewritten in every case.
void CPatchDlg::OnSpinDown() {
  if (m_nLogoNumber > 1) --m_nLogoNumber;
  ShowLogoNumber();
}
