// The recording format selectors and the new-file command. Only 11.02 kHz, stereo, 8-bit (the
// template's own format) can be chosen. Window thread only.
#include <QString>

#include "platform/dialogs.h"
#include "platform/label.h"
#include "platform/radio_group.h"
#include "platform/scroll_bar.h"
#include "ui/form1.h"

// The bar has worked out the new position from the scroll code and held it within 1 to 3; it
// takes the position after this handler.
void TForm1::ScrollBar1Scroll(TScrollCode /*ScrollCode*/, int& ScrollPos) {
  static const char* const kRateTexts[] = {"11.02kHz", "22.05kHz", "44.10kHz"};
  if (ScrollPos >= 1 && ScrollPos <= 3) Label1->SetCaption(QString::fromUtf8(kRateTexts[ScrollPos - 1]));
}

void TForm1::Button1Click() {
  // A notice, not an error: no icon, its own caption.
  const auto notice = [] {
    MessageBox(QStringLiteral("ベータ版では選択できません"), QStringLiteral("エラー"), MessageIcon::None);
  };
  if (ScrollBar1->Position() != 1) return notice();
  if (RadioGroup1->ItemIndex() != 0) return notice();
  if (RadioGroup2->ItemIndex() == 0) return notice();
  OpenTemplate();
}
