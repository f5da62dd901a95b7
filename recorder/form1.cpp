#include "recorder/form1.h"

#include <QContextMenuEvent>
#include <QTimer>

#include "components/busy_cursor.h"
#include "components/dialogs.h"
#include "components/timer.h"
#include "components/window_placement.h"
#include "media/audio_backend.h"
#include "recorder/texts.h"

TForm1::TForm1(std::unique_ptr<AudioBackend> backend, QWidget* parent)
    : QWidget(parent), MediaPlayer1(std::make_unique<TMediaPlayer>(std::move(backend))) {
  // The glyphs are compiled into this static library, which registers them only when asked.
  Q_INIT_RESOURCE(glyphs);
  setupUi(this);
  ApplyFormProperties();
  SetUpComponents();
}

TForm1::~TForm1() = default;

// The settings of the components that have no place on the form.
void TForm1::SetUpComponents() {
  MediaPlayer1->DeviceType = dtWaveAudio;
  MediaPlayer1->AutoOpen = false;
  MediaPlayer1->AutoRewind = true;
  MediaPlayer1->Shareable = false;
  MediaPlayer1->Tag = kTagStopped;
  MediaPlayer1->SetOpenProgress(std::make_unique<BusyCursor>());

  // Counts from here on; its first tick is served once the message loop runs.
  Timer1 = new TTimer(this);
  Timer1->SetInterval(100);
  Timer1->SetEnabled(true);

  OpenDialog1 = new TOpenDialog(this);
  OpenDialog1->Filter = waveFileFilter();
  SaveDialog1 = new TSaveDialog(this);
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
  for (TLabel* label : {Label4, Label5, Label6}) label->setAutoFillBackground(true);
  TrackBar1->setAutoFillBackground(true);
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
