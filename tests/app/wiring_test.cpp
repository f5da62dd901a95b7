// The wiring table: every event of the form reaches its handler, and every handler runs under the
// guard, so what it raises ends in the error display. With no device open (the template is
// missing) each handler that touches the device raises, which shows that it ran.
#include <gtest/gtest.h>

#include <QAction>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <utility>

#include "components/label.h"
#include "components/scroll_bar.h"
#include "components/timer.h"
#include "components/track_bar.h"
#include "tests/support/form_fixture.h"

namespace {

enum class Shown { kNothing, kNoDevice, kOpenFailure };

struct WireCase {
  const char* event;
  std::function<void(TForm1&)> fire;
  Shown shown;
  std::function<void(TForm1&)> check = [](TForm1&) {};
};

TEST_F(FormTest, EveryEventRunsItsHandlerUnderTheGuard) {
  const auto click = [](QPushButton* TForm1::*button) {
    return [button](TForm1& form) { QTest::mouseClick(form.*button, Qt::LeftButton); };
  };
  const auto label5 = [](const char* text) {
    return [text](TForm1& form) { EXPECT_EQ(form.Label5->Caption(), QString::fromUtf8(text)); };
  };
  const WireCase cases[] = {
      {"BitBtn1 click", click(&TForm1::BitBtn1), Shown::kNoDevice, label5("REC")},
      {"BitBtn2 click", click(&TForm1::BitBtn2), Shown::kNoDevice, label5("PLAY")},
      {"BitBtn3 click", click(&TForm1::BitBtn3), Shown::kNoDevice, label5("FRW ")},
      {"BitBtn4 click", click(&TForm1::BitBtn4), Shown::kNoDevice, label5("FFW ")},
      {"BitBtn5 click", click(&TForm1::BitBtn5), Shown::kNoDevice, label5("    ")},
      {"BitBtn6 click", click(&TForm1::BitBtn6), Shown::kNothing, label5("    ")},
      {"Button1 click", click(&TForm1::Button1), Shown::kOpenFailure},
      {"TrackBar1 arrow key", [](TForm1& form) { QTest::keyClick(form.TrackBar1, Qt::Key_Right); },
       Shown::kNoDevice},
      {"ScrollBar1 arrow key", [](TForm1& form) { QTest::keyClick(form.ScrollBar1, Qt::Key_Right); },
       Shown::kNothing, [](TForm1& form) { EXPECT_EQ(form.Label1->Caption(), QStringLiteral("22.05kHz")); }},
      // The open dialog, cancelled, shows that it ran.
      {"FileOpenM chosen",
       [this](TForm1& form) {
         const auto answer = std::exchange(seam_.fileAnswer, std::nullopt);
         form.FileOpenM->trigger();
         seam_.fileAnswer = answer;
       },
       Shown::kNothing,
       [this](TForm1&) {
         ASSERT_FALSE(seam_.fileDialogs.empty());
         EXPECT_EQ(seam_.fileDialogs.back().kind, DialogSeam::FileDialogKind::Open);
       }},
      {"SaveM chosen", [](TForm1& form) { form.SaveM->trigger(); }, Shown::kNoDevice},
      {"Timer1 tick",
       [](TForm1& form) {
         form.Timer1->SetEnabled(true);
         QTest::qWait(250);
         form.Timer1->SetEnabled(false);
       },
       Shown::kNoDevice},
  };

  StartForm(TemplateKind::kMissing);
  form().Timer1->SetEnabled(false);
  ASSERT_EQ(seam_.messages.size(), 1u);
  const ShownMessage openFailure = seam_.messages.front();
  seam_.fileAnswer = QStringLiteral("saved.wav");
  form().show();

  // One row: a failed ASSERT_ ends this row only, and the rows after it still run.
  const auto checkRow = [&](const WireCase& c) {
    SCOPED_TRACE(c.event);
    seam_.messages.clear();
    c.fire(form());
    switch (c.shown) {
      case Shown::kNothing:
        EXPECT_TRUE(seam_.messages.empty());
        break;
      case Shown::kNoDevice:
        ASSERT_FALSE(seam_.messages.empty());
        EXPECT_EQ(seam_.messages.front(), (ShownMessage{kNoDeviceText, kTitle, MessageIcon::Stop}));
        break;
      case Shown::kOpenFailure:
        ASSERT_FALSE(seam_.messages.empty());
        EXPECT_EQ(seam_.messages.front(), openFailure);
        break;
    }
    c.check(form());
  };
  for (const WireCase& c : cases) checkRow(c);
}

}  // namespace
