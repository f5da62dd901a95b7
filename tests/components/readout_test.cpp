// TReadout: on screen it shows what a TLabel of the same style shows, pixel for pixel, after every
// change of caption, at every width of text the position readout takes; the same caption again
// paints nothing; a screen reader reads it as static text named by its caption.
#include <QAccessible>
#include <QEvent>
#include <QImage>
#include <QScreen>
#include <gtest/gtest.h>

#include "components/label.h"
#include "components/readout.h"
#include "tests/support/wait_until.h"
#include "tests/support/widget_probe.h"

namespace {

// The window's readout as the form has it: its face, colours, box and alignment.
const char kStyle[] =
    "QWidget { font: 12px \"IPAPGothic\"; }"
    "#readout { font: 21px \"IPAPMincho\"; color: rgb(0, 0, 0); background-color: rgb(128, 128, 128); }";
const QRect kBox(56, 32, 73, 24);

template <class W>
W* placed(QWidget& window) {
  window.setStyleSheet(QString::fromLatin1(kStyle));
  window.resize(151, 227);
  auto* w = new W(&window);
  w->setObjectName(QStringLiteral("readout"));
  w->setGeometry(kBox);
  w->setAlignment(Qt::AlignRight | Qt::AlignTop);
  w->setAutoFillBackground(true);
  return w;
}

// What the window shows on the screen now, where `w` is.
QImage onScreen(QWidget& w) {
  const QPoint at = w.mapTo(w.window(), QPoint(0, 0));
  return w.screen()->grabWindow(w.window()->winId(), at.x(), at.y(), w.width(), w.height()).toImage()
      .convertToFormat(QImage::Format_RGB32);
}

class PaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

}  // namespace

// On screen, after each change: a readout that missed a repaint would still show the text before.
TEST(TReadout, ShowsWhatALabelOfTheSameStyleShowsAtEveryChange) {
  // From the start-up text to the digits of ten hours and more, which the box must condense, and
  // none at all.
  const char* const texts[] = {"000000", "0", "7", "123456", "999999", "1200000", "36000000", "99999999", "", "100"};
  QWidget labelWindow, readoutWindow;
  TLabel* label = placed<TLabel>(labelWindow);
  TReadout* readout = placed<TReadout>(readoutWindow);
  showForInput(labelWindow);
  showForInput(readoutWindow);
  for (const char* text : texts) {
    SCOPED_TRACE(std::string("\"") + text + "\"");
    const QImage before = onScreen(*label);
    label->SetCaption(QString::fromLatin1(text));
    readout->SetCaption(QString::fromLatin1(text));
    EXPECT_EQ(readout->Caption(), label->Caption());
    // Each text differs from the one before, so the label's repaint shows on screen; the
    // readout's change was asked for at the same moment.
    QImage want, got;
    const bool labelShown = waitUntil([&] { return (want = onScreen(*label)) != before; }, std::chrono::seconds(2), runEventsFor);
    EXPECT_TRUE(labelShown);
    if (!labelShown) continue;
    const bool same = waitUntil([&] { return (got = onScreen(*readout)) == want; }, std::chrono::seconds(2), runEventsFor);
    EXPECT_TRUE(same);
    if (same || got.size() != want.size()) continue;
    int differing = 0;
    for (int y = 0; y < got.height(); ++y)
      for (int x = 0; x < got.width(); ++x) differing += got.pixel(x, y) != want.pixel(x, y);
    ADD_FAILURE() << differing << " of " << got.width() * got.height() << " pixels differ";
  }
}

TEST(TReadout, TheSameCaptionAgainPaintsNothing) {
  QWidget window;
  TReadout* readout = placed<TReadout>(window);
  showForInput(window);
  readout->SetCaption(QStringLiteral("0"));
  runEventsFor(std::chrono::milliseconds(50));
  PaintCounter counter;
  readout->installEventFilter(&counter);
  // The poll sets the same caption at every tick while the position stands still.
  for (int i = 0; i < 10; ++i) readout->SetCaption(QStringLiteral("0"));
  runEventsFor(std::chrono::milliseconds(50));
  EXPECT_EQ(counter.paints, 0);
  readout->SetCaption(QStringLiteral("1"));
  runEventsFor(std::chrono::milliseconds(50));
  EXPECT_EQ(counter.paints, 1);
}

TEST(TReadout, AScreenReaderReadsStaticTextNamedByTheCaption) {
  QWidget window;
  TReadout* readout = placed<TReadout>(window);
  readout->setAccessibleDescription(QStringLiteral("再生位置 (ミリ秒)"));
  readout->SetCaption(QStringLiteral("1234"));
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(readout);
  ASSERT_NE(accessible, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::StaticText);
  EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("1234"));
  readout->SetCaption(QStringLiteral("5678"));
  EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("5678"));
  EXPECT_EQ(accessible->text(QAccessible::Description), QStringLiteral("再生位置 (ミリ秒)"));
}
