// TLabel: an auto-sized label takes its text's size at each change of caption or font, holding
// its left and top (right edge when right-aligned); a fixed one keeps its box.
#include <QFontMetrics>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "components/label.h"
#include "tests/support/widget_probe.h"

namespace {

QSize textSize(const QFont& font, const QString& text) {
  const QFontMetrics metrics(font);
  return {metrics.horizontalAdvance(text), metrics.height()};
}

}  // namespace

TEST(TLabel, SizingRuleOnCaptionAndFontChanges) {
  QFont bigger;
  bigger.setPixelSize(21);
  struct Case {
    const char* name;
    bool autoSize;
    bool resizes;
    Qt::Alignment alignment;
    std::function<void(TLabel&)> change;
    QString text;  // the text measured afterwards
    QFont font;
  };
  const QFont base = [] { QFont f; f.setPixelSize(12); return f; }();
  const std::vector<Case> cases = {
      {"auto, new caption", true, true, Qt::AlignLeft, [](TLabel& l) { l.SetCaption("44.10kHz"); },
       "44.10kHz", base},
      {"auto, longer caption", true, true, Qt::AlignLeft,
       [](TLabel& l) { l.SetCaption("a much longer caption than the box"); },
       "a much longer caption than the box", base},
      {"auto, new font", true, true, Qt::AlignLeft, [&](TLabel& l) { l.setFont(bigger); }, "11.02kHz",
       bigger},
      {"auto, empty caption keeps a line", true, true, Qt::AlignLeft, [](TLabel& l) { l.SetCaption(""); },
       " ", base},
      {"auto, right-aligned", true, true, Qt::AlignRight | Qt::AlignVCenter,
       [](TLabel& l) { l.SetCaption("22.05kHz and more"); }, "22.05kHz and more", base},
      {"fixed, new caption", false, false, Qt::AlignLeft, [](TLabel& l) { l.SetCaption("44.10kHz long"); },
       "", base},
      {"fixed, new font", false, false, Qt::AlignLeft, [&](TLabel& l) { l.setFont(bigger); }, "",
       bigger},
      {"fixed, fitted on request", false, true, Qt::AlignLeft, [](TLabel& l) { l.AdjustBounds(); },
       "11.02kHz", base},
  };
  const QRect box(80, 112, 45, 12);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget window;
    window.resize(159, 254);
    auto* label = new TLabel(&window);
    label->setFont(base);
    label->setGeometry(box);
    label->setAlignment(c.alignment);
    label->setText("11.02kHz");
    label->SetAutoSize(c.autoSize);
    EXPECT_EQ(label->geometry(), box);  // turning the rule on keeps the designed box
    showForInput(window);
    c.change(*label);
    if (!c.resizes) {
      EXPECT_EQ(label->geometry(), box);
      continue;
    }
    const QSize size = textSize(c.font, c.text);
    // The advance is rounded; a label may round up by a pixel so that no glyph is cut.
    EXPECT_GE(label->width(), size.width());
    EXPECT_LE(label->width(), size.width() + 1);
    EXPECT_EQ(label->height(), size.height());
    EXPECT_EQ(label->y(), box.y());
    if (c.alignment & Qt::AlignRight) {
      EXPECT_EQ(label->x() + label->width(), box.x() + box.width());
    } else {
      EXPECT_EQ(label->x(), box.x());
    }
  }
}

TEST(TLabel, CaptionIsPlainText) {
  TLabel label;
  label.SetCaption("<b>新規.wav</b>");
  EXPECT_EQ(label.Caption(), "<b>新規.wav</b>");
  EXPECT_EQ(label.textFormat(), Qt::PlainText);
}
