#include "recorder/form1.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QUrl>

#include "components/busy_cursor.h"
#include "components/save_progress_box.h"
#include "components/dialogs.h"
#include "components/label.h"
#include "components/readout.h"
#include "components/timer.h"
#include "components/window_placement.h"
#include "media/sound/audio_backend.h"
#include "media/core/error_log.h"
#include "recorder/texts.h"

namespace {

// The window is a frame to assistive technology, as top-level windows are; Qt takes a plain widget
// for a client area (AT-SPI's "filler"), even when it is a window.
QAccessibleInterface* formAccessible(const QString& className, QObject* object) {
  auto* form = qobject_cast<TForm1*>(object);
  if (className != QLatin1String("TForm1") || !form || !form->isWindow()) return nullptr;
  return new QAccessibleWidget(form, QAccessible::Window);
}

}  // namespace

TForm1::TForm1(std::unique_ptr<AudioBackend> backend, QWidget* parent)
    : QWidget(parent), MediaPlayer1(std::make_unique<TMediaPlayer>(std::move(backend))) {
  // The glyphs are compiled into this static library, which registers them only when asked.
  Q_INIT_RESOURCE(glyphs);
  static const bool accessibleFrame = (QAccessible::installFactory(formAccessible), true);
  (void)accessibleFrame;
  setupUi(this);
  ApplyFormProperties();
  SetUpComponents();
  SetUpKeyboard();
}

TForm1::~TForm1() {
  if (recovery_.joinable()) recovery_.join();
}

// The settings of the components that have no place on the form.
void TForm1::SetUpComponents() {
  MediaPlayer1->DeviceType = dtWaveAudio;
  MediaPlayer1->AutoOpen = false;
  MediaPlayer1->AutoRewind = true;
  MediaPlayer1->Shareable = false;
  MediaPlayer1->Tag = kTagStopped;
  MediaPlayer1->SetOpenProgress(std::make_unique<BusyCursor>());
  MediaPlayer1->SetSaveProgress(std::make_unique<SaveProgressBox>(this));

  // Counts from here on; its first tick is served once the message loop runs.
  Timer1 = new TTimer(this);
  Timer1->SetInterval(100);
  Timer1->SetEnabled(true);

  OpenDialog1 = new TOpenDialog(this);
  // All files too: a recording saved under another extension is still found.
  OpenDialog1->Filter = openFileFilter();
  SaveDialog1 = new TSaveDialog(this);
  // The extension chooses the kind saved; a name typed without one is saved as a wave file the
  // open dialog shows, or in the kind whose filter is chosen.
  SaveDialog1->Filter = saveFileFilter();
  SaveDialog1->DefaultExt = QStringLiteral("wav");
  setAcceptDrops(true);
}

// Everything the popup offers, from the keyboard too: laptops often lack the Menu key.
void TForm1::SetUpKeyboard() {
  // Ctrl+O and Ctrl+S are the menu items' own shortcuts; the window holds the items as well, so
  // they work whenever it has the focus, not only while the popup is up.
  addActions({FileOpenM, SaveM});
  // Shift+F10 does what the Menu key does: the popup at the control that has the focus.
  auto* menuKey = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F10), this);
  connect(menuKey, &QShortcut::activated, this, [this] {
    QWidget* focused = focusWidget() ? focusWidget() : this;
    PopupMenu1->popup(focused->mapToGlobal(focused->rect().center()));
  });
  // The transport from anywhere in the window: each key clicks its glyph button, so what runs is
  // the button's own handler through the wiring's guard. None of them is a key a control uses
  // (Space and Return press the focused button, the arrows move the bars and the selectors), and a
  // key held down is one press, as a button held down is one click.
  const struct {
    QKeySequence key;
    QPushButton* button;
  } transport[] = {
      {QKeySequence(Qt::CTRL | Qt::Key_R), BitBtn1},  // record
      {QKeySequence(Qt::CTRL | Qt::Key_P), BitBtn2},  // play
      {QKeySequence(Qt::CTRL | Qt::Key_B), BitBtn3},  // back a second
      {QKeySequence(Qt::CTRL | Qt::Key_F), BitBtn4},  // forward a second
      {QKeySequence(Qt::Key_Escape), BitBtn5},        // stop
  };
  for (const auto& [key, button] : transport) {
    auto* shortcut = new QShortcut(key, this);
    shortcut->setAutoRepeat(false);
    connect(shortcut, &QShortcut::activated, button, &QAbstractButton::click);
  }
  // Ctrl+W and Ctrl+Q close the window as its close button does.
  for (const QKeySequence& key : {QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::CTRL | Qt::Key_Q)}) {
    auto* closeKey = new QShortcut(key, this);
    connect(closeKey, &QShortcut::activated, this, &QWidget::close);
  }
}

// What the form description holds beyond what uic applies: Label1's first size and where the
// window opens.
void TForm1::ApplyFormProperties() {
  // The fonts come from the form's style sheet; they must be in place before Label1 is sized to
  // its text.
  ensurePolished();
  // Label1's designed 45 x 12 was its text's size in the designed face; our substitute draws
  // "11.02kHz" wider and would cut it off until the first scroll. Sized to its text now, it shows
  // the whole rate from the start and has the same box for a text before and after a scroll. The
  // other auto-sized labels fit their designed boxes and never change text (Label2 is centred
  // across the window; sized from its left it would no longer be).
  Label1->AdjustBounds();
  // The grey boxes cover all of themselves. Said so, Qt repaints only the readout when its text
  // changes, ten times a second while playing, instead of the form under it and the status label
  // beside it as well.
  for (TLabel* label : {Label5, Label6}) label->setAutoFillBackground(true);
  Label4->setAutoFillBackground(true);
  TrackBar1->setAutoFillBackground(true);
  NameRateBar(ScrollBar1->Position());
  KeepTextsReadable();
  // The form's client area is 151 x 227: the designed outer 159 x 254 less a classic frame of
  // 4 px borders and a 19 px caption. Without a window manager the client area sits at 341, 409,
  // unless that is off the screen (a small one, or QT_SCALE_FACTOR=2 where 341, 409 is half-way
  // down a 1280 x 1024 screen).
  placeOnScreen(*this, property("designedPosition").toPoint());
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (placedWithFrame_) return;
  placedWithFrame_ = true;
  // The frame a window manager adds is known once the window is up; it may reach over an edge.
  QTimer::singleShot(0, this, [this] { placeOnScreen(*this, pos()); });
}

void TForm1::contextMenuEvent(QContextMenuEvent* event) {
  PopupMenu1->popup(event->globalPos());
  event->accept();
}

void TForm1::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) KeepTextsReadable();
}

void TForm1::KeepTextsReadable() {
  if (keepingReadable_) return;
  keepingReadable_ = true;
  const QColor ground = palette().color(QPalette::Window);
  const QColor text = palette().color(QPalette::WindowText);
  static const char kDesigned[] = "designedTextColour";
  for (TLabel* label : findChildren<TLabel*>()) {
    if (label->autoFillBackground()) continue;
    // Only a label that needs it is touched: a new style sheet polishes it again, and an
    // auto-sized label would take its text's size in place of its designed box.
    const QVariant designed = label->property(kDesigned);
    const QColor colour = designed.isValid() ? designed.value<QColor>() : label->palette().color(QPalette::WindowText);
    if (contrastRatio(colour, ground) >= 4.5) {
      if (designed.isValid()) {
        label->setStyleSheet(QString());
        label->setProperty(kDesigned, QVariant());
      }
      continue;
    }
    label->setProperty(kDesigned, colour);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(text.name()));
  }
  keepingReadable_ = false;
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

// Only the first local file of a drop opens; a drop that holds none opens nothing. The open comes
// once the drop is over, so the program it came from is not kept waiting by a long open or an
// error display.
void TForm1::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  event->acceptProposedAction();
  for (const QUrl& url : urls) {
    if (!url.isLocalFile()) continue;
    // The name's own bytes, from the percent-encoding: toLocalFile() would make a name that is
    // not UTF-8 another one (U+FFFD) and keep a %00 that the open would cut the name at. One
    // with a NUL goes on as it is, for the open to refuse it with its box.
    std::string fileName = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
    if (const QString host = url.host(); !host.isEmpty() && host != QStringLiteral("localhost")) {
      fileName = "//" + host.toStdString() + fileName;
    }
    QTimer::singleShot(0, this, [this, fileName] {
      if (OnDropFile) OnDropFile(fileName);
    });
    return;
  }
  QStringList names;
  for (const QUrl& url : urls) names << url.toString();
  logError(nothingToOpenInDropText(), "dropped=" + names.join(u' ').toStdString());
}
