// The format selectors and "新規作成" on the VirtualBackend: the rate text through real scroll
// actions, the twelve selections against the notice or a reopen, a new file while recording or
// playing, and a template that has gone since start-up.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <functional>
#include <vector>

#include "components/label.h"
#include "components/radio_group.h"
#include "components/scroll_bar.h"
#include "components/timer.h"
#include "components/track_bar.h"
#include "media/core/device_error.h"
#include "media/core/texts.h"
#include "media/device/wave_audio_device.h"
#include "tests/support/form_fixture.h"
#include "tests/support/widget_probe.h"

namespace {

using Mode = WaveAudioDevice::Mode;

constexpr uint32_t kRate = 11025;
constexpr int kBytesPerFrame = 2;  // 8-bit stereo
constexpr int32_t kTemplateMs = 5000;
const QPoint kLabel1Place(80, 112);
const char* const kRateTexts[] = {"", "11.02kHz", "22.05kHz", "44.10kHz"};
const ShownMessage kNotice{QStringLiteral("ベータ版では選択できません"), QStringLiteral("エラー"), MessageIcon::None};

uint64_t frameAt(int32_t ms) { return uint64_t(ms) * kRate / 1000; }

// The template's samples as the fixture wrote them (a canonical 44-byte header, then the data).
std::vector<uint8_t> templateSamples() {
  QFile file(QStringLiteral("p1108s.wav"));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray data = file.readAll().mid(44);
  return {data.begin(), data.end()};
}

// Where the text's ink ends when drawn in `font` with room to spare: a label showing the whole
// text must be at least this large.
QSize inkExtent(const QFont& font, const QString& text) {
  QLabel roomy;
  roomy.setFont(font);
  roomy.setText(text);
  roomy.setAlignment(Qt::AlignLeft | Qt::AlignTop);
  roomy.resize(300, 60);
  const QImage drawn = roomy.grab().toImage();
  const QRgb ground = drawn.pixel(drawn.width() - 1, drawn.height() - 1);
  QSize extent;
  for (int y = 0; y < drawn.height(); ++y)
    for (int x = 0; x < drawn.width(); ++x)
      if (drawn.pixel(x, y) != ground) extent = extent.expandedTo(QSize(x + 1, y + 1));
  return extent;
}

class FormatTest : public FormTest {
 public:
  // The rows of the scroll table act through these.
  TScrollBar* bar() { return form().ScrollBar1; }

  // A part of the rate bar (arrow, channel, thumb) as its style lays it out with the thumb at
  // `position`.
  QRect part(QStyle::SubControl sub, int position) { return sliderPart(*bar(), sub, position); }
  QRect part(QStyle::SubControl sub) { return part(sub, bar()->Position()); }

 protected:
  void SetUp() override {
    FormTest::SetUp();
    start();
  }

  void start(TemplateKind kind = TemplateKind::kFiveSeconds) {
    seam_.messages.clear();
    StartForm(kind);
    // The poll is not under test; with an event loop running its ticks would move the seek bar.
    form().Timer1->SetEnabled(false);
    form().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form()));
    ASSERT_TRUE(seam_.messages.empty());
  }

  // Label1 names `rate`, at its designed left and top, large enough for its whole text.
  void expectRateShown(int rate) {
    const QString text = QString::fromUtf8(kRateTexts[rate]);
    EXPECT_EQ(form().Label1->Caption(), text);
    EXPECT_EQ(form().Label1->pos(), kLabel1Place);
    const QSize ink = inkExtent(form().Label1->font(), text);
    EXPECT_LE(ink.width(), form().Label1->width()) << "the text is cut off on the right";
    EXPECT_LE(ink.height(), form().Label1->height()) << "the text is cut off at the bottom";
  }

  void click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

  // Leaves the element changed, as a user's take would: 200 ms recorded at 2000 ms, stopped there.
  void recordATake() {
    player().SetPosition(2000);
    player().StartRecording();
    backend_->pump(frameAt(200), 17);
    player().Stop();
    ASSERT_EQ(player().Length(), kTemplateMs + 200);
  }

  // The element is the template again, freshly opened: its samples, at the start, nothing under way.
  void expectFreshTemplate(const std::vector<uint8_t>& samples) {
    EXPECT_TRUE(player().IsOpen());
    EXPECT_EQ(player().Device().elementBytes(), samples);
    EXPECT_EQ(player().Position(), 0);
    EXPECT_EQ(player().Device().mode(), Mode::kIdle);
    EXPECT_EQ(player().FileName, "新規.wav");
  }
};

struct ScrollCase {
  const char* what;
  int start;
  std::function<void(FormatTest&)> act;
  int rate;
};

TEST_F(FormatTest, Label1ShowsItsWholeTextAtItsPlaceFromTheStart) {
  expectRateShown(1);
}

// Every action starts from a caption no rate has, so each row shows that the handler wrote the
// text for where the bar ended (an action that cannot move still ends with the end of the scroll).
TEST_F(FormatTest, EachScrollActionSetsThePositionAndItsRateText) {
  const auto clickPart = [](QStyle::SubControl sub) {
    return [sub](FormatTest& t) { QTest::mouseClick(t.bar(), Qt::LeftButton, {}, t.part(sub).center()); };
  };
  const auto key = [](Qt::Key k) { return [k](FormatTest& t) { QTest::keyClick(t.bar(), k); }; };
  const auto wheel = [](int delta) {
    return [delta](FormatTest& t) {
      const QPoint at = t.bar()->rect().center();
      QWheelEvent event(at, t.bar()->mapToGlobal(at), {}, {0, delta}, Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
      QApplication::sendEvent(t.bar(), &event);
    };
  };
  // Press the thumb, drag it as far as the bar allows, and let go there.
  const auto drag = [](int direction) {
    return [direction](FormatTest& t) {
      const QPoint grip = t.part(QStyle::SC_ScrollBarSlider).center();
      const QPoint past(direction > 0 ? t.bar()->width() + 40 : -40, grip.y());
      QTest::mousePress(t.bar(), Qt::LeftButton, {}, grip);
      QTest::mouseMove(t.bar(), past);
      QTest::mouseRelease(t.bar(), Qt::LeftButton, {}, past);
    };
  };
  using enum QStyle::SubControl;
  const ScrollCase cases[] = {
      {"right arrow", 1, clickPart(SC_ScrollBarAddLine), 2},
      {"right arrow", 2, clickPart(SC_ScrollBarAddLine), 3},
      {"right arrow at the end", 3, clickPart(SC_ScrollBarAddLine), 3},
      {"left arrow", 3, clickPart(SC_ScrollBarSubLine), 2},
      {"left arrow", 2, clickPart(SC_ScrollBarSubLine), 1},
      {"left arrow at the start", 1, clickPart(SC_ScrollBarSubLine), 1},
      {"channel right of the thumb", 1, clickPart(SC_ScrollBarAddPage), 2},
      {"channel right of the thumb", 2, clickPart(SC_ScrollBarAddPage), 3},
      {"channel left of the thumb", 3, clickPart(SC_ScrollBarSubPage), 2},
      {"channel left of the thumb", 2, clickPart(SC_ScrollBarSubPage), 1},
      {"right key", 2, key(Qt::Key_Right), 3},
      {"left key", 2, key(Qt::Key_Left), 1},
      {"page down key", 1, key(Qt::Key_PageDown), 2},
      {"page up key", 3, key(Qt::Key_PageUp), 2},
      {"page down key at the end", 3, key(Qt::Key_PageDown), 3},
      {"home key", 3, key(Qt::Key_Home), 1},
      {"end key", 1, key(Qt::Key_End), 3},
      {"end key at the end", 3, key(Qt::Key_End), 3},
      {"wheel towards the end", 1, wheel(-120), 2},
      {"thumb dragged past the end", 1, drag(+1), 3},
      {"thumb dragged past the start", 3, drag(-1), 1},
  };
  for (const ScrollCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.what << " from " << c.start);
    bar()->SetPosition(c.start);
    form().Label1->SetCaption(QStringLiteral("?"));
    seam_.messages.clear();

    c.act(*this);

    EXPECT_EQ(bar()->Position(), c.rate);
    expectRateShown(c.rate);
    EXPECT_TRUE(seam_.messages.empty());
  }
}

// The text follows the thumb while it is still held, and the bar takes each position only after
// the handler has named it.
TEST_F(FormatTest, DraggingTheThumbUpdatesTheTextWhileItMoves) {
  // The bar's position and Label1's text as each thumb move's handler returns.
  std::vector<std::pair<int, QString>> seen;
  const auto handler = bar()->OnScroll;
  bar()->OnScroll = [&](TScrollCode code, int& position) {
    handler(code, position);
    if (code == scTrack) seen.emplace_back(bar()->Position(), form().Label1->Caption());
  };
  // Where the mouse holds the thumb when the thumb shows `rate`.
  const QPoint grip = part(QStyle::SC_ScrollBarSlider, 1).center();
  const auto holding = [&](int rate) { return part(QStyle::SC_ScrollBarSlider, rate).center(); };
  QTest::mousePress(bar(), Qt::LeftButton, {}, grip);
  for (int rate : {2, 3, 2}) {
    SCOPED_TRACE(rate);
    QTest::mouseMove(bar(), holding(rate));
    EXPECT_TRUE(bar()->isSliderDown());
    EXPECT_EQ(bar()->Position(), rate);
    expectRateShown(rate);
  }
  QTest::mouseRelease(bar(), Qt::LeftButton, {}, holding(2));
  EXPECT_EQ(bar()->Position(), 2);
  expectRateShown(2);
  const std::vector<std::pair<int, QString>> expected = {{1, "22.05kHz"}, {2, "44.10kHz"}, {3, "22.05kHz"}};
  EXPECT_EQ(seen, expected);
}

struct SelectionCase {
  int rate;          // ScrollBar1's position
  int channels;      // RadioGroup1: 0 stereo, 1 mono
  int size;          // RadioGroup2: 0 16-bit, 1 8-bit
  bool reopens;      // otherwise the notice
  const char* label1 = nullptr;  // Label1's text when it disagrees with the bar
};

// Each selection is made as a user makes it (arrow clicks, radio clicks). Before the click the
// element holds a take, FileName another name, and Tag, Label5 and the interval values of their
// own, so a reopen and a notice each show what they changed and what they left.
TEST_F(FormatTest, OnlyTheTemplatesSelectionReopensAndEveryOtherShowsTheNotice) {
  const SelectionCase cases[] = {
      {1, 0, 1, true},  {1, 0, 0, false}, {1, 1, 1, false}, {1, 1, 0, false},
      {2, 0, 1, false}, {2, 0, 0, false}, {2, 1, 1, false}, {2, 1, 0, false},
      {3, 0, 1, false}, {3, 0, 0, false}, {3, 1, 1, false}, {3, 1, 0, false},
      // The bar decides, not the text beside it.
      {1, 0, 1, true, "44.10kHz"},
      {2, 0, 1, false, "11.02kHz"},
  };
  // One row: a failed ASSERT_ ends this row only, and the rows after it still run.
  const auto checkRow = [&](const SelectionCase& c) {
    SCOPED_TRACE(testing::Message() << "rate " << c.rate << ", channels item " << c.channels << ", size item "
                                    << c.size << (c.label1 ? ", Label1 " : "") << (c.label1 ? c.label1 : ""));
    start();
    const std::vector<uint8_t> samples = templateSamples();
    recordATake();
    const std::vector<uint8_t> take = player().Device().elementBytes();
    player().FileName = "take.wav";
    player().Tag = kTagPlaying;
    form().Label5->SetCaption(QStringLiteral("FFW "));
    form().Timer1->SetInterval(250);

    for (int step = 1; step < c.rate; ++step)
      QTest::mouseClick(bar(), Qt::LeftButton, {}, part(QStyle::SC_ScrollBarAddLine).center());
    QTest::mouseClick(form().RadioGroup1->Button(c.channels), Qt::LeftButton);
    QTest::mouseClick(form().RadioGroup2->Button(c.size), Qt::LeftButton);
    ASSERT_EQ(bar()->Position(), c.rate);
    ASSERT_EQ(form().RadioGroup1->ItemIndex(), c.channels);
    ASSERT_EQ(form().RadioGroup2->ItemIndex(), c.size);
    if (c.label1) form().Label1->SetCaption(QString::fromUtf8(c.label1));

    click(form().Button1);

    if (c.reopens) {
      EXPECT_TRUE(seam_.messages.empty());
      expectFreshTemplate(samples);
    } else {
      EXPECT_EQ(seam_.messages, std::vector<ShownMessage>{kNotice});
      EXPECT_EQ(player().Device().elementBytes(), take);
      EXPECT_EQ(player().Position(), 2200);
      EXPECT_EQ(player().FileName, "take.wav");
    }
    EXPECT_EQ(player().Tag, kTagPlaying);
    EXPECT_EQ(form().Label5->Caption(), QStringLiteral("FFW "));
    EXPECT_EQ(form().Timer1->Interval(), 250);
    EXPECT_EQ(bar()->Position(), c.rate);
    EXPECT_EQ(form().RadioGroup1->ItemIndex(), c.channels);
    EXPECT_EQ(form().RadioGroup2->ItemIndex(), c.size);
  };
  for (const SelectionCase& c : cases) checkRow(c);
}

enum Next { kRewind, kFastForward, kSeekBar };

struct NewFileCase {
  const char* what;
  QPushButton* TForm1::*command;  // record or play
  Mode mode;
  int32_t tag;
  const char* status;
  int interval;
  Next next;
  int32_t resumesAt;
};

// "新規作成" while recording or playing drops the take at once, with no question, and the
// transport keeps saying what it last did. The next step or seek bar move goes on with the new
// element: the fresh device has nothing to resume, so it plays from the new place.
TEST_F(FormatTest, NewFileWhileRecordingOrPlayingDropsTheTakeAndTheNextMoveGoesOnWithTheTemplate) {
  const NewFileCase cases[] = {
      {"recording, then rewind", &TForm1::BitBtn1, Mode::kRecording, kTagRecording, "REC", 1000, kRewind, 0},
      {"recording, then fast forward", &TForm1::BitBtn1, Mode::kRecording, kTagRecording, "REC", 1000, kFastForward, 1000},
      {"recording, then the seek bar", &TForm1::BitBtn1, Mode::kRecording, kTagRecording, "REC", 1000, kSeekBar, 1000},
      {"playing, then rewind", &TForm1::BitBtn2, Mode::kPlaying, kTagPlaying, "PLAY", 100, kRewind, 0},
      {"playing, then fast forward", &TForm1::BitBtn2, Mode::kPlaying, kTagPlaying, "PLAY", 100, kFastForward, 1000},
      {"playing, then the seek bar", &TForm1::BitBtn2, Mode::kPlaying, kTagPlaying, "PLAY", 100, kSeekBar, 1000},
  };
  // One row: a failed ASSERT_ ends this row only, and the rows after it still run.
  const auto checkRow = [&](const NewFileCase& c) {
    SCOPED_TRACE(c.what);
    start();
    const std::vector<uint8_t> samples = templateSamples();
    backend_->setInput(kTemplateWave, std::vector<uint8_t>(frameAt(2000) * kBytesPerFrame, 250));
    player().SetPosition(2000);
    click(form().*c.command);
    backend_->pump(frameAt(500), 512);
    ASSERT_EQ(player().Device().mode(), c.mode);

    click(form().Button1);

    EXPECT_TRUE(seam_.messages.empty());
    expectFreshTemplate(samples);
    EXPECT_EQ(form().Label5->Caption(), QString::fromUtf8(c.status));
    EXPECT_EQ(player().Tag, c.tag);
    EXPECT_EQ(form().Timer1->Interval(), c.interval);
    // The old stream has gone: time passing neither records into nor plays the new element.
    backend_->clearPlayed();
    backend_->pump(frameAt(200), 512);
    EXPECT_TRUE(backend_->played(kTemplateWave).empty());
    EXPECT_EQ(player().Device().elementBytes(), samples);

    switch (c.next) {
      case kRewind: click(form().BitBtn3); break;
      case kFastForward: click(form().BitBtn4); break;
      case kSeekBar: QTest::keyClick(form().TrackBar1, Qt::Key_Right); break;  // one line: 1000 ms
    }

    EXPECT_TRUE(seam_.messages.empty());
    ASSERT_EQ(player().Device().mode(), Mode::kPlaying);
    EXPECT_EQ(player().Position(), c.resumesAt);
    backend_->clearPlayed();
    backend_->pump(441, 17);
    const std::vector<uint8_t> played = backend_->played(kTemplateWave);
    ASSERT_EQ(played.size(), 441u * kBytesPerFrame);
    EXPECT_TRUE(std::equal(played.begin(), played.end(), samples.begin() + frameAt(c.resumesAt) * kBytesPerFrame));
    EXPECT_EQ(player().Tag, c.tag);
  };
  for (const NewFileCase& c : cases) checkRow(c);
}

struct GoneCase {
  const char* what;
  TemplateKind replacement;
  DeviceError cause;
  bool recording;  // "新規作成" comes while a take is being recorded
};

// The error display names the cause and the file; nothing is open, so the transport says so; once
// the template is back, "新規作成" opens it and recording works again. How else a template can be
// broken is the reader's table (tests/media/wave_file_test.cpp).
TEST_F(FormatTest, ATemplateGoneSinceStartUpIsReportedAndTheProgramStaysUsable) {
  const GoneCase cases[] = {
      {"removed", TemplateKind::kMissing, DeviceError::kFileNotFound, false},
      {"removed while recording", TemplateKind::kMissing, DeviceError::kFileNotFound, true},
  };
  // One row: a failed ASSERT_ ends this row only, and the rows after it still run.
  const auto checkRow = [&](const GoneCase& c) {
    SCOPED_TRACE(c.what);
    start();
    if (c.recording) {
      click(form().BitBtn1);
      backend_->pump(frameAt(500), 512);
    } else {
      player().Tag = kTagStopped;
      form().Label5->SetCaption(QStringLiteral("    "));
    }
    const int32_t tag = player().Tag;
    const QString status = form().Label5->Caption();
    const int interval = form().Timer1->Interval();
    PutTemplate(c.replacement);

    click(form().Button1);

    ASSERT_EQ(seam_.messages.size(), 1u);
    const std::string cause = player().Device().errorMessage();
    EXPECT_EQ(player().Device().lastError(), c.cause);
    EXPECT_NE(cause.find(deviceErrorText(c.cause)), std::string::npos) << cause;
    EXPECT_NE(cause.find("p1108s.wav"), std::string::npos) << cause;
    EXPECT_EQ(seam_.messages.front(), (ShownMessage{QString::fromStdString(cause) + '.', kTitle, MessageIcon::Stop}));
    EXPECT_EQ(player().FileName, "p1108s.wav");
    EXPECT_FALSE(player().IsOpen());
    EXPECT_EQ(player().Tag, tag);
    EXPECT_EQ(form().Label5->Caption(), status);
    EXPECT_EQ(form().Timer1->Interval(), interval);
    EXPECT_EQ(backend_->pump(frameAt(200), 512), 0u);  // the take's stream went with the element

    seam_.messages.clear();
    click(form().BitBtn2);
    EXPECT_EQ(seam_.messages, std::vector<ShownMessage>{(ShownMessage{kNoDeviceText, kTitle, MessageIcon::Stop})});

    PutTemplate(TemplateKind::kFiveSeconds);
    seam_.messages.clear();
    click(form().Button1);
    EXPECT_TRUE(seam_.messages.empty());
    expectFreshTemplate(templateSamples());
    click(form().BitBtn1);
    backend_->pump(frameAt(200), 17);
    player().Poll();  // as the next tick would
    EXPECT_EQ(player().Length(), kTemplateMs + 200);
    EXPECT_TRUE(seam_.messages.empty());
  };
  for (const GoneCase& c : cases) checkRow(c);
}

}  // namespace
