// The poll of position and length, and the seek bar: the device tells nothing by itself, so each
// tick of Timer1 asks it. Window thread only.
#include "components/desktop_notice.h"
#include "components/readout.h"
#include "components/track_bar.h"
#include "media/device/media_player.h"
#include "recorder/form1.h"

// The bar's assignments here never come back as TrackBar1Change, so the poll never seeks. With no
// device open Length raises on every tick; the wiring table's poll guard reports it once. The
// player is brought up to date first, so both readings see what was captured by now.
void TForm1::Timer1Timer() {
  MediaPlayer1->Poll();
  if (std::string notice; MediaPlayer1->TakeDeviceNotice(&notice)) announceDeviceChange(notice);
  Label4->SetCaption(QString::number(MediaPlayer1->Position()));
  TrackBar1->SetMax(MediaPlayer1->Length());
  TrackBar1->SetPosition(MediaPlayer1->Position());
}

// The poll last set the bar up to a tenth of a second ago while playing, a second while
// recording: a click in the channel would step from there, and what was heard since would be
// heard again. So the bar is brought up to where the sound is at the press, as a tick would.
void TForm1::TrackBar1MouseDown() {
  if (MediaPlayer1->Tag == kTagStopped || !MediaPlayer1->IsOpen()) return;
  Timer1Timer();
}

// Each step of a drag comes here, so playing or recording goes on from every place passed.
void TForm1::TrackBar1Change() {
  MediaPlayer1->SetPosition(TrackBar1->Position());
  if (MediaPlayer1->Tag != kTagStopped) MediaPlayer1->Resume();
}
