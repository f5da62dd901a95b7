// The poll of position and length, and the seek bar. Window thread only.
#include "platform/label.h"
#include "platform/media/media_player.h"
#include "platform/track_bar.h"
#include "ui/form1.h"

// The program's own assignments to the bar never come back as TrackBar1Change.
void TForm1::Timer1Timer() {
  Label4->SetCaption(QString::number(MediaPlayer1->Position()));
  TrackBar1->SetMax(MediaPlayer1->Length());
  TrackBar1->SetPosition(MediaPlayer1->Position());
}

void TForm1::TrackBar1Change() {
  MediaPlayer1->SetPosition(TrackBar1->Position());
  if (MediaPlayer1->Tag != 0) MediaPlayer1->Resume();
}
