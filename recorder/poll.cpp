// The poll of position and length, and the seek bar: the device tells nothing by itself, so each
// tick of Timer1 asks it. Window thread only.
#include "components/desktop_notice.h"
#include "components/label.h"
#include "components/readout.h"
#include "components/track_bar.h"
#include "media/device/media_player.h"
#include "recorder/form1.h"

// The bar's assignments here never come back as TrackBar1Change, so the poll never seeks. With no
// device open Length raises on every tick; the wiring table's poll guard reports it once. The
// player is brought up to date first, so both readings see what was captured by now.
void TForm1::Timer1Timer() {
  try {
    MediaPlayer1->Poll();
  } catch (...) {
    // The box of a lost stream comes up over a label that already says there is none.
    FollowTheStream();
    throw;
  }
  FollowTheStream();
  if (std::string notice; MediaPlayer1->TakeDeviceNotice(&notice)) announceDeviceChange(notice);
  Label4->SetCaption(QString::number(MediaPlayer1->Position()));
  TrackBar1->SetMax(MediaPlayer1->Length());
  TrackBar1->SetPosition(MediaPlayer1->Position());
}

// The label says REC or PLAY only while a stream runs: a stream lost to a server that went away
// blanks it, as Stop does, and the take or playback going on by itself brings back the text it
// showed. Tag stays the command's throughout. A command given meanwhile writes its own text, and
// a Stop leaves Tag stopped: then nothing is brought back over it.
void TForm1::FollowTheStream() {
  static const QString kBlank = QStringLiteral("    ");
  const uint64_t resumes = MediaPlayer1->ResumesAfterLoss();
  const bool wentOn = resumes != resumesSeen_;
  resumesSeen_ = resumes;
  if (MediaPlayer1->AwaitingServer()) {
    if (!streamGoneShown_) captionBeforeLoss_ = Label5->Caption();
    streamGoneShown_ = true;
    Label5->SetCaption(kBlank);
    return;
  }
  if (streamGoneShown_ && wentOn && MediaPlayer1->Tag != kTagStopped && Label5->Caption() == kBlank) {
    Label5->SetCaption(captionBeforeLoss_);
  }
  streamGoneShown_ = false;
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
