// The poll of position and length, and the seek bar. The device tells nothing by itself, so the
// poll asks it on every tick of Timer1 (100 ms while playing, 1000 ms while recording; the
// transport sets the interval). Window thread only.
#include "platform/label.h"
#include "platform/media/media_player.h"
#include "platform/track_bar.h"
#include "ui/form1.h"

// The readout is the bare number of milliseconds; the unit is a label of its own. The program's
// own assignments to the bar never come back as TrackBar1Change, so the poll never seeks.
// With no device open the position reads 0, so the readout shows "0" while the bar keeps what it
// last showed; the length then raises, and the wiring table's poll guard reports that once rather
// than once per tick. Each query is a few sums on the device's counters, so a tick costs the same
// after hours of recording as after a second.
void TForm1::Timer1Timer() {
  Label4->SetCaption(QString::number(MediaPlayer1->Position()));
  TrackBar1->SetMax(MediaPlayer1->Length());
  TrackBar1->SetPosition(MediaPlayer1->Position());
}

// Runs for every move the user makes, each step of a drag included: playing or recording goes on
// from each new place.
void TForm1::TrackBar1Change() {
  MediaPlayer1->SetPosition(TrackBar1->Position());
  if (MediaPlayer1->Tag != 0) MediaPlayer1->Resume();
}
