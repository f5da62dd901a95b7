// The recording format selectors and the new-file command. The selectors offer three rates, two
// channel counts and two sample sizes, but a recording always takes the template's own format, so
// only that selection (11.02 kHz, stereo, 8-bit, also the window's initial one) starts a new file;
// any other gets a notice. Window thread only.
#include <QString>
#include <algorithm>

#include "components/dialogs.h"
#include "components/label.h"
#include "components/radio_group.h"
#include "components/scroll_bar.h"
#include "recorder/form1.h"
#include "recorder/texts.h"

namespace {

// ScrollBar1's positions, and the text that Label1 shows for each.
constexpr int kFirstRate = 1;
constexpr int kLastRate = 3;
constexpr const char* kRateTexts[] = {"11.02kHz", "22.05kHz", "44.10kHz"};

// The selection that the template records: the first rate, RadioGroup1's "ステレオ" and
// RadioGroup2's "８ビット".
constexpr int kTemplateRate = 1;
constexpr int kStereo = 0;
constexpr int k16Bit = 0;

}  // namespace

// The bar takes ScrollPos only after this returns, so Label1 names a rate before the thumb shows
// it, during a drag too.
void TForm1::ScrollBar1Scroll(TScrollCode /*ScrollCode*/, int& ScrollPos) {
  ScrollPos = std::clamp(ScrollPos, kFirstRate, kLastRate);
  Label1->SetCaption(QString::fromUtf8(kRateTexts[ScrollPos - kFirstRate]));
  NameRateBar(ScrollPos);
}

// A screen reader hears the rate the bar selects, not its position 1 to 3.
void TForm1::NameRateBar(int position) {
  ScrollBar1->setAccessibleName(rateBarAccessibleName(QString::fromUtf8(kRateTexts[position - kFirstRate])));
}

// The bar's position decides, never Label1's text. A rejected selection is a notice, not an error:
// no icon, a caption of its own, nothing raised.
void TForm1::Button1Click() {
  const bool rejected = ScrollBar1->Position() != kTemplateRate || RadioGroup1->ItemIndex() != kStereo ||
                        RadioGroup2->ItemIndex() == k16Bit;
  if (rejected) {
    showMessageBox(betaSelectionText(), betaSelectionCaption(), MessageIcon::None);
    return;
  }
  OpenTemplate();
}
