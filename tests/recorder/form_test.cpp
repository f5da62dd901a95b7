// The running window against its form: every control's place, text, font and colours, the
// window's own settings, the glyphs, the tab order and the popup menu.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QGroupBox>
#include <QImage>
#include <QPalette>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "components/label.h"
#include "components/radio_group.h"
#include "components/readout.h"
#include "components/scroll_bar.h"
#include "components/timer.h"
#include "components/track_bar.h"
#include "tests/support/form_fixture.h"

namespace {

const QString kGothic = QStringLiteral("ＭＳ Ｐゴシック");
const QString kMincho = QStringLiteral("ＭＳ Ｐ明朝");

class WindowTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    StartForm(TemplateKind::kShipped);
    // The poll's ticks would rewrite the readout while a test reads the form as it was built.
    form().Timer1->SetEnabled(false);
    form().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form()));
  }

  QWidget* control(const char* name) { return form().findChild<QWidget*>(QString::fromLatin1(name)); }
};

QString textOf(QWidget* widget) {
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  if (auto* readout = qobject_cast<TReadout*>(widget)) return readout->text();
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
  if (auto* group = qobject_cast<QGroupBox*>(widget)) return group->title();
  return {};
}

struct ControlCase {
  const char* name;
  QRect box;
  const char* text;  // nullptr: the control shows no text
  const QString* family;
  int pixelSize;
};

TEST_F(WindowTest, EveryControlHasItsPlaceTextAndFont) {
  const ControlCase cases[] = {
      {"TrackBar1", {0, 0, 145, 25}, nullptr, &kGothic, 12},
      {"Label5", {0, 32, 57, 24}, "PLAY", &kGothic, 21},
      {"Label4", {56, 32, 73, 24}, "000000", &kMincho, 21},
      {"Label6", {128, 40, 17, 17}, "ms", &kGothic, 13},
      {"BitBtn1", {0, 64, 25, 25}, "", &kGothic, 12},
      {"BitBtn2", {24, 64, 25, 25}, "", &kGothic, 12},
      {"BitBtn3", {48, 64, 25, 25}, "", &kGothic, 12},
      {"BitBtn4", {72, 64, 25, 25}, "", &kGothic, 12},
      {"BitBtn5", {96, 64, 25, 25}, "", &kGothic, 12},
      {"BitBtn6", {120, 64, 25, 25}, "", &kGothic, 12},
      {"Label2", {0, 96, 145, 17}, "録音用のファイルの作成", &kGothic, 12},
      {"ScrollBar1", {0, 112, 73, 17}, nullptr, &kGothic, 12},
      // Designed 45 x 12; it starts sized to its text, as IPAPGothic draws it (TForm1::ApplyFormProperties).
      {"Label1", {80, 112, 55, 13}, "11.02kHz", &kGothic, 12},
      {"RadioGroup1", {0, 128, 73, 57}, "stereo", &kGothic, 12},
      {"RadioGroup2", {72, 128, 73, 57}, "bit", &kGothic, 12},
      {"Button1", {0, 184, 145, 25}, "新規作成", &kGothic, 12},
      {"Label3", {0, 208, 145, 13}, "© Ternwick 開発チーム", &kMincho, 13},
  };
  // One row: a failed ASSERT_ ends this row only, and the rows after it still run.
  const auto checkRow = [&](const ControlCase& c) {
    SCOPED_TRACE(c.name);
    QWidget* widget = control(c.name);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->parentWidget(), &form());
    EXPECT_TRUE(widget->isVisible());
    EXPECT_EQ(widget->geometry(), c.box);
    if (c.text) {
      EXPECT_EQ(textOf(widget), QString::fromUtf8(c.text));
    }
    EXPECT_EQ(widget->font().family(), *c.family);
    EXPECT_EQ(widget->font().pixelSize(), c.pixelSize);
  };
  for (const ControlCase& c : cases) checkRow(c);
}

TEST_F(WindowTest, FacesResolveToTheMetricCompatibleInstalledOnes) {
  EXPECT_EQ(QFontInfo(form().Label5->font()).family(), QStringLiteral("IPAPGothic"));
  EXPECT_EQ(QFontInfo(form().Label4->font()).family(), QStringLiteral("IPAPMincho"));
  EXPECT_EQ(QFontInfo(form().Label2->font()).pixelSize(), 12);
}

int channelDistance(QColor a, QColor b) {
  return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// The colour of the text as drawn: the pixel that stands out most from the ground (small text is
// antialiased, so its strokes need not reach the pure colour).
QColor inkOf(const QImage& drawn, QColor ground) {
  QColor ink = ground;
  for (int y = 0; y < drawn.height(); ++y)
    for (int x = 0; x < drawn.width(); ++x)
      if (channelDistance(drawn.pixelColor(x, y), ground) > channelDistance(ink, ground)) ink = drawn.pixelColor(x, y);
  return ink;
}

// A label or the readout, which paints its text itself: both have a caption, an alignment and a
// sizing rule.
struct TextBox {
  TLabel* label = nullptr;
  TReadout* readout = nullptr;
  explicit TextBox(QWidget* w) : label(qobject_cast<TLabel*>(w)), readout(qobject_cast<TReadout*>(w)) {}
  explicit operator bool() const { return label || readout; }
  QWidget* operator->() const { return label ? static_cast<QWidget*>(label) : readout; }
  Qt::Alignment alignment() const { return label ? label->alignment() : readout->alignment(); }
  bool AutoSize() const { return label ? label->AutoSize() : readout->AutoSize(); }
  void SetCaption(const QString& caption) const { label ? label->SetCaption(caption) : readout->SetCaption(caption); }
};

struct LabelCase {
  const char* name;
  Qt::Alignment alignment;
  bool autoSize;
  std::optional<QColor> background;  // nullopt: the window's own
  std::optional<QColor> text;        // nullopt: the window's text colour
};

TEST_F(WindowTest, LabelsAlignSizeAndColourAsDesigned) {
  const QColor grey(128, 128, 128);
  const LabelCase cases[] = {
      {"Label5", Qt::AlignHCenter, false, grey, QColor(0, 255, 255)},
      {"Label4", Qt::AlignRight, false, grey, QColor(0, 0, 0)},
      {"Label6", Qt::AlignHCenter, true, grey, QColor(0, 0, 0)},
      {"Label2", Qt::AlignHCenter, true, std::nullopt, std::nullopt},
      {"Label1", Qt::AlignLeft, true, std::nullopt, std::nullopt},
      {"Label3", Qt::AlignHCenter, false, std::nullopt, QColor(0, 0, 0)},
  };
  // One row: a failed ASSERT_ ends this row only, and the rows after it still run.
  const auto checkRow = [&](const LabelCase& c) {
    SCOPED_TRACE(c.name);
    const TextBox label(control(c.name));
    ASSERT_TRUE(label);
    EXPECT_EQ(label.alignment() & Qt::AlignHorizontal_Mask, c.alignment);
    EXPECT_EQ(label.AutoSize(), c.autoSize);
    const QImage drawn = label->grab().toImage();
    const QColor ground = drawn.pixelColor(0, drawn.height() - 1);
    EXPECT_EQ(ground.rgb(), c.background.value_or(form().palette().color(QPalette::Window)).rgb());
    const QColor text = c.text.value_or(form().palette().color(QPalette::WindowText));
    EXPECT_LE(channelDistance(inkOf(drawn, ground), text), 64) << inkOf(drawn, ground).name().toStdString();
  };
  for (const LabelCase& c : cases) checkRow(c);
}

// The columns of `drawn` that carry ink, as runs [first, last]: one per glyph where glyphs stand
// apart, as digits do.
std::vector<std::pair<int, int>> inkRuns(const QImage& drawn) {
  const QColor ground = drawn.pixelColor(0, drawn.height() - 1);
  std::vector<std::pair<int, int>> runs;
  for (int x = 0; x < drawn.width(); ++x) {
    bool ink = false;
    for (int y = 0; y < drawn.height() && !ink; ++y) ink = channelDistance(drawn.pixelColor(x, y), ground) > 40;
    if (!ink) continue;
    if (!runs.empty() && runs.back().second == x - 1) runs.back().second = x;
    else runs.emplace_back(x, x);
  }
  return runs;
}

// A fixed-size label shows its whole text in its box, however long it gets: the readout from
// "000000" at start-up to the 8 digits of ten hours and more, the status texts and the credit
// line. Whole means every glyph drawn (for the readout, one run of ink per digit) and no ink on
// the box's edges, where a cut-off glyph would end; the readout stays right-aligned.
TEST_F(WindowTest, FixedLabelsShowTheirWholeText) {
  const struct {
    const char* label;
    const char* text;
    bool digits;
  } cases[] = {
      {"Label4", "0", true},           {"Label4", "000000", true},     {"Label4", "200000", true},
      {"Label4", "1200000", true},     {"Label4", "36000000", true},   {"Label4", "99999999", true},
      {"Label5", "PLAY", false},       {"Label5", "REC", false},       {"Label5", "FRW ", false},
      {"Label5", "FFW ", false},       {"Label3", nullptr, false},
  };
  // One row: a failed ASSERT_ ends this row only, and the rows after it still run.
  const auto checkRow = [&](const auto& c) {
    SCOPED_TRACE(std::string(c.label) + " \"" + (c.text ? c.text : "(its own)") + "\"");
    const TextBox label(control(c.label));
    ASSERT_TRUE(label);
    const QRect box = label->geometry();
    if (c.text) label.SetCaption(QString::fromUtf8(c.text));
    const QImage drawn = label->grab().toImage();
    const auto runs = inkRuns(drawn);
    ASSERT_FALSE(runs.empty());
    EXPECT_GT(runs.front().first, 0);
    EXPECT_LT(runs.back().second, drawn.width() - 1);
    if (c.digits) {
      EXPECT_EQ(runs.size(), strlen(c.text));
      EXPECT_GE(runs.back().second, drawn.width() - 8);  // right-aligned
    }
    EXPECT_EQ(label->geometry(), box);
  };
  for (const auto& c : cases) checkRow(c);
}

TEST_F(WindowTest, WindowOpensWhereDesignedWithItsCaptionAndIcon) {
  EXPECT_EQ(form().windowTitle(), QStringLiteral("Ternwick "));
  EXPECT_EQ(form().pos(), QPoint(341, 409));
  EXPECT_EQ(form().size(), QSize(151, 227));
  EXPECT_EQ(form().font().family(), kGothic);
  EXPECT_EQ(form().font().pixelSize(), 12);
  EXPECT_TRUE(form().windowIcon().availableSizes().contains(QSize(16, 16)));
}

TEST_F(WindowTest, ResizingTheWindowLeavesTheControlsWhereTheyAre) {
  QList<QRect> before;
  const QList<QWidget*> children = form().findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  for (QWidget* child : children) before << child->geometry();
  form().resize(400, 500);
  QApplication::processEvents();
  for (int i = 0; i < children.size(); ++i) EXPECT_EQ(children[i]->geometry(), before[i]) << children[i]->objectName().toStdString();
}

TEST_F(WindowTest, SelectorsAndSeekBarStartAsDesigned) {
  TTrackBar* bar = form().TrackBar1;
  EXPECT_EQ(bar->orientation(), Qt::Horizontal);
  EXPECT_EQ(bar->Min(), 0);
  EXPECT_EQ(bar->Max(), 100000);
  EXPECT_EQ(bar->Position(), 0);
  EXPECT_EQ(bar->singleStep(), 1000);
  EXPECT_EQ(bar->pageStep(), 2);
  EXPECT_EQ(bar->tickInterval(), 10000);
  EXPECT_EQ(bar->tickPosition(), QSlider::TicksBelow);

  TScrollBar* rate = form().ScrollBar1;
  EXPECT_EQ(rate->orientation(), Qt::Horizontal);
  EXPECT_EQ(rate->Min(), 1);
  EXPECT_EQ(rate->Max(), 3);
  EXPECT_EQ(rate->Position(), 1);
  EXPECT_EQ(rate->SmallChange(), 1);
  EXPECT_EQ(rate->LargeChange(), 1);

  EXPECT_EQ(form().RadioGroup1->Items(), (QStringList{"ステレオ", "モノラル"}));
  EXPECT_EQ(form().RadioGroup1->ItemIndex(), 0);
  EXPECT_EQ(form().RadioGroup2->Items(), (QStringList{"16ビット", "８ビット"}));
  EXPECT_EQ(form().RadioGroup2->ItemIndex(), 1);
}

TEST_F(WindowTest, HiddenComponentsAreSetUpAndTheTemplateIsOpen) {
  EXPECT_EQ(form().Timer1->Interval(), 100);
  EXPECT_TRUE(form().OpenDialog1->Filter.startsWith(QStringLiteral("ＷＡＶＥファイル|*.wav|オーディオファイル|*.wav;*.flac;")));
  EXPECT_TRUE(form().OpenDialog1->Filter.endsWith(QStringLiteral("|すべてのファイル|*")));
  EXPECT_TRUE(form().SaveDialog1->Filter.startsWith(QStringLiteral("ＷＡＶＥファイル|*.wav|FLAC|*.flac|")));
  EXPECT_EQ(form().SaveDialog1->DefaultExt, QStringLiteral("wav"));
  EXPECT_EQ(player().DeviceType, dtWaveAudio);
  EXPECT_FALSE(player().AutoOpen);
  EXPECT_TRUE(player().AutoRewind);
  EXPECT_FALSE(player().Shareable);
  EXPECT_EQ(player().Tag, kTagStopped);
  EXPECT_TRUE(player().IsOpen());
  EXPECT_EQ(player().FileName, "新規.wav");
  EXPECT_TRUE(seam_.messages.empty());
}

struct GlyphCase {
  const char* button;  // nullptr: the window's icon
  const char* resource;
  const char* role;
  QColor mark;  // a colour the description calls for
};

TEST_F(WindowTest, GlyphButtonsShowTheirGlyphOnlyAndSayWhatTheyDo) {
  const GlyphCase cases[] = {
      {"BitBtn1", ":/glyphs/record.xpm", "録音", QColor(255, 0, 0)},
      {"BitBtn2", ":/glyphs/play.xpm", "再生", QColor(0, 0, 0)},
      {"BitBtn3", ":/glyphs/rewind.xpm", "巻き戻し", QColor(0, 0, 0)},
      {"BitBtn4", ":/glyphs/fast_forward.xpm", "早送り", QColor(0, 0, 0)},
      {"BitBtn5", ":/glyphs/stop.xpm", "停止", QColor(255, 0, 0)},
      {"BitBtn6", ":/glyphs/pause.xpm", "一時停止", QColor(0, 128, 0)},
      {nullptr, ":/glyphs/ternwick.xpm", nullptr, QColor(255, 255, 0)},
  };
  // One row: a failed ASSERT_ ends this row only, and the rows after it still run.
  const auto checkRow = [&](const GlyphCase& c) {
    SCOPED_TRACE(c.resource);
    QFile file(QString::fromLatin1(c.resource));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The values line: width, height, colours, characters per pixel.
    const QByteArray xpm = file.readAll();
    const qsizetype values = xpm.indexOf("\n\"") + 2;
    const QList<QByteArray> header = xpm.mid(values, xpm.indexOf('"', values) - values).split(' ');
    ASSERT_EQ(header.size(), 4);
    EXPECT_LE(header[2].toInt(), 16);

    const QImage glyph(QString::fromLatin1(c.resource));
    const int side = c.button ? 20 : 16;
    EXPECT_EQ(glyph.size(), QSize(side, side));
    EXPECT_EQ(glyph.pixelColor(0, 0).alpha(), 0);  // the ground is transparent
    EXPECT_EQ(glyph.pixelColor(side - 1, side - 1).alpha(), 0);
    bool marked = false;
    for (int y = 0; y < side && !marked; ++y)
      for (int x = 0; x < side && !marked; ++x) marked = glyph.pixel(x, y) == c.mark.rgba();
    EXPECT_TRUE(marked);

    if (!c.button) return;
    auto* button = qobject_cast<QPushButton*>(control(c.button));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->text().isEmpty());
    EXPECT_EQ(button->iconSize(), QSize(20, 20));
    EXPECT_EQ(button->icon().pixmap(20, 20).toImage().convertToFormat(QImage::Format_ARGB32),
              glyph.convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(button->toolTip(), QString::fromUtf8(c.role));
    EXPECT_EQ(button->accessibleName(), QString::fromUtf8(c.role));
  };
  for (const GlyphCase& c : cases) checkRow(c);
}

// The control of the form that holds `widget` (a radio button belongs to its group).
QString controlName(QWidget* form, QWidget* widget) {
  while (widget && widget->parentWidget() != form) widget = widget->parentWidget();
  return widget ? widget->objectName() : QStringLiteral("(none)");
}

TEST_F(WindowTest, TabOrderRunsFromTheSeekBarThroughTheSelectorsToTheGlyphButtons) {
  form().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
  EXPECT_EQ(controlName(&form(), QApplication::focusWidget()), QStringLiteral("TrackBar1"));
  QStringList visited;
  for (int i = 0; i < 11; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    visited << controlName(&form(), QApplication::focusWidget());
  }
  EXPECT_EQ(visited, (QStringList{"ScrollBar1", "RadioGroup1", "RadioGroup2", "Button1", "BitBtn1",
                                  "BitBtn2", "BitBtn3", "BitBtn4", "BitBtn5", "BitBtn6", "TrackBar1"}));
}

TEST_F(WindowTest, EveryControlShowsThatItHasTheFocus) {
  form().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
  // Once round the tab order first: styles show the focus once the keyboard has moved it. Then
  // round again: each control drawn while it has the focus and again once the focus has moved on
  // must look different, or a keyboard user cannot tell where they are.
  for (int i = 0; i < 11; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  for (int i = 0; i < 11; ++i) {
    QWidget* focused = QApplication::focusWidget();
    const QString name = controlName(&form(), focused);
    QWidget* control = focused;
    while (control->parentWidget() != &form()) control = control->parentWidget();
    SCOPED_TRACE(name.toStdString());
    const QImage withFocus = control->grab().toImage();
    QTest::keyClick(focused, Qt::Key_Tab);
    ASSERT_NE(controlName(&form(), QApplication::focusWidget()), name);
    const QImage without = control->grab().toImage();
    EXPECT_NE(withFocus, without) << "no sign of the focus on " << name.toStdString();
  }
}

TEST_F(WindowTest, PopupMenuHoldsTheFileSubmenu) {
  ASSERT_EQ(form().PopupMenu1->actions().size(), 1);
  EXPECT_EQ(form().PopupMenu1->actions().front(), form().FileM->menuAction());
  EXPECT_EQ(form().FileM->title(), QStringLiteral("ファイル"));
  ASSERT_EQ(form().FileM->actions(), (QList<QAction*>{form().FileOpenM, form().SaveM}));
  EXPECT_EQ(form().FileOpenM->text(), QStringLiteral("ファイルを開く"));
  EXPECT_EQ(form().SaveM->text(), QStringLiteral("ファイルを保存"));
  EXPECT_EQ(form().FileOpenM->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
  EXPECT_EQ(form().SaveM->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
}

// The keys stay, but the popup shows the items' texts alone: the submenu is exactly as wide as one
// of the same texts with no keys at all, and narrower than one that shows them.
TEST_F(WindowTest, PopupMenuShowsNoShortcutText) {
  const auto widthOf = [&](bool withKeys) {
    QMenu menu(&form());
    for (QAction* item : form().FileM->actions()) {
      QAction* copy = menu.addAction(item->text());
      if (withKeys) {
        copy->setShortcut(item->shortcut());
        copy->setShortcutVisibleInContextMenu(true);
      }
    }
    menu.ensurePolished();
    return menu.sizeHint().width();
  };
  form().FileM->ensurePolished();
  const int shown = form().FileM->sizeHint().width();
  EXPECT_EQ(shown, widthOf(false));
  EXPECT_LT(shown, widthOf(true));
  for (QAction* item : form().FileM->actions()) {
    SCOPED_TRACE(item->text().toStdString());
    EXPECT_FALSE(item->isShortcutVisibleInContextMenu());
    EXPECT_FALSE(item->text().contains(u'\t'));
  }
}

// The keyboard reaches what the mouse does: the file commands by their shortcuts (with the popup
// not up), the popup by Shift+F10 at the control that has the focus.
TEST_F(WindowTest, KeysOpenTheFileDialogsAndThePopup) {
  form().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
  const struct {
    const char* name;
    QKeySequence key;
    DialogSeam::FileDialogKind kind;
  } commands[] = {{"Ctrl+O", QKeySequence(Qt::CTRL | Qt::Key_O), DialogSeam::FileDialogKind::Open},
                  {"Ctrl+S", QKeySequence(Qt::CTRL | Qt::Key_S), DialogSeam::FileDialogKind::Save}};
  for (const auto& command : commands) {
    SCOPED_TRACE(command.name);
    seam_.fileDialogs.clear();
    seam_.fileAnswer.reset();
    QTest::keySequence(&form(), command.key);
    ASSERT_EQ(seam_.fileDialogs.size(), 1u);
    EXPECT_EQ(seam_.fileDialogs.front().kind, command.kind);
  }

  form().ScrollBar1->setFocus();
  QTest::keyClick(form().ScrollBar1, Qt::Key_F10, Qt::ShiftModifier);
  QTRY_VERIFY_WITH_TIMEOUT(form().PopupMenu1->isVisible(), 2000);
  EXPECT_EQ(form().PopupMenu1->pos(), form().ScrollBar1->mapToGlobal(form().ScrollBar1->rect().center()));
  form().PopupMenu1->hide();
}

TEST_F(WindowTest, CtrlWAndCtrlQCloseTheWindowAsItsCloseButtonDoes) {
  for (const Qt::Key key : {Qt::Key_W, Qt::Key_Q}) {
    SCOPED_TRACE(QKeySequence(key).toString().toStdString());
    form().show();
    form().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form()));
    QTest::keyClick(&form(), key, Qt::ControlModifier);
    EXPECT_FALSE(form().isVisible());
  }
}

TEST_F(WindowTest, RightClickAnywhereOpensThePopupMenuAtTheMouse) {
  const struct {
    const char* name;  // nullptr: the window's own ground
    QPoint at;         // within that control
  } cases[] = {
      {nullptr, {148, 100}}, {"TrackBar1", {70, 12}}, {"ScrollBar1", {36, 8}}, {"Label5", {20, 10}},
      {"Label1", {5, 5}},    {"BitBtn1", {12, 12}},   {"Button1", {70, 12}},   {"RadioGroup1", {3, 3}},
      {"Label3", {70, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "Form1");
    QWidget* target = c.name ? control(c.name) : &form();
    const QPoint inWindow = target->mapTo(&form(), c.at);
    QTest::mouseClick(form().windowHandle(), Qt::RightButton, {}, inWindow);
    QTRY_VERIFY_WITH_TIMEOUT(form().PopupMenu1->isVisible(), 2000);
    EXPECT_EQ(form().PopupMenu1->pos(), form().mapToGlobal(inWindow));
    form().PopupMenu1->hide();
    QApplication::processEvents();
  }
  // A radio button inside a group passes the click outward too.
  QRadioButton* stereo = form().RadioGroup1->Button(0);
  QTest::mouseClick(form().windowHandle(), Qt::RightButton, {}, stereo->mapTo(&form(), QPoint(4, 4)));
  QTRY_VERIFY_WITH_TIMEOUT(form().PopupMenu1->isVisible(), 2000);
  form().PopupMenu1->hide();
}

}  // namespace

namespace {

// On a dark desktop palette every text reads at 4.5:1 or better against what is behind it, except
// where the form sets both the text and its ground (the grey boxes keep their colours); on a light
// one the form's own colours stay. The desktop's palette is there before the window is made.
class DarkPalette : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    light_ = QApplication::palette();
    QPalette dark = light_;
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
      dark.setColor(group, QPalette::Window, QColor(53, 53, 53));
      dark.setColor(group, QPalette::WindowText, QColor(238, 238, 238));
      dark.setColor(group, QPalette::Button, QColor(53, 53, 53));
      dark.setColor(group, QPalette::ButtonText, QColor(238, 238, 238));
    }
    QApplication::setPalette(dark);
    StartForm(TemplateKind::kShipped);
    form().Timer1->SetEnabled(false);
    form().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form()));
  }
  void TearDown() override {
    QApplication::setPalette(light_);
    FormTest::TearDown();
  }
  QPalette light_;
};

TEST_F(DarkPalette, EveryTextOnTheWindowsGroundReadsAndTheFormsColoursReturnOnALightOne) {
  const QColor ground = form().palette().color(QPalette::Window);
  for (TLabel* label : form().findChildren<TLabel*>()) {
    SCOPED_TRACE(label->objectName().toStdString());
    if (label->autoFillBackground()) continue;
    EXPECT_GE(contrastRatio(label->palette().color(QPalette::WindowText), ground), 4.5);
  }
  // What is drawn, not only what the palette says: the credit line's ink stands out.
  const QImage credit = form().Label3->grab().toImage();
  double best = 1.0;
  for (int y = 0; y < credit.height(); ++y)
    for (int x = 0; x < credit.width(); ++x) best = std::max(best, contrastRatio(credit.pixelColor(x, y), ground));
  EXPECT_GE(best, 4.5);
  // The designed boxes stay as they are.
  EXPECT_EQ(form().Label2->geometry().topLeft(), QPoint(0, 96));
  EXPECT_EQ(form().Label3->geometry(), QRect(0, 208, 145, 13));

  QApplication::setPalette(light_);
  QApplication::processEvents();
  EXPECT_EQ(form().Label3->palette().color(QPalette::WindowText), QColor(0, 0, 0));
}

}  // namespace
