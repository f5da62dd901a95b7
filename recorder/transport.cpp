// The transport: start-up's open of the template, and the five glyph buttons. Window thread only.
#include "components/label.h"
#include "components/timer.h"
#include "media/device/media_player.h"
#include "recorder/form1.h"
#include "recorder/template_file.h"
#include "recorder/texts.h"

namespace {


constexpr int32_t kStepMs = 1000;
// The poll runs ten times a second while playing, once a second while recording.
constexpr int kPlayPollMs = 100;
constexpr int kRecordPollMs = 1000;

}  // namespace

// FileName changes after the open, so a template that will not open is the name the user sees.
void TForm1::OpenTemplate() {
  MediaPlayer1->FileName = kTemplateFileName;
  MediaPlayer1->Open();
  MediaPlayer1->FileName = kDefaultSaveName;
}

void TForm1::FormCreate() { OpenTemplate(); }

void TForm1::OpenEmptyStart(const std::string& emptyFile) {
  TMediaFile file = MediaPlayer1->Read(emptyFile);
  MediaPlayer1->Open(std::move(file));
  MediaPlayer1->FileName = kDefaultSaveName;
}

// The status text, the interval and Tag change before the device is asked, so they show the
// command given even when the device then raises.

void TForm1::BitBtn1Click() {
  Label5->SetCaption(QStringLiteral("REC"));
  Timer1->SetInterval(kRecordPollMs);
  MediaPlayer1->Tag = kTagRecording;
  MediaPlayer1->StartRecording();
}

void TForm1::BitBtn2Click() {
  Label5->SetCaption(QStringLiteral("PLAY"));
  Timer1->SetInterval(kPlayPollMs);
  MediaPlayer1->Tag = kTagPlaying;
  const uint64_t stopped = MediaPlayer1->LastStoppedRecording().serial;
  MediaPlayer1->Play();
  TellOfSilentRecording(stopped);
}

// Resume, not Play, so that a recording goes on recording from the new place.
void TForm1::BitBtn3Click() {
  Label5->SetCaption(QStringLiteral("FRW "));
  const int32_t position = MediaPlayer1->Position();
  MediaPlayer1->SetPosition(position < kStepMs ? 0 : position - kStepMs);
  if (MediaPlayer1->Tag != kTagStopped) MediaPlayer1->Resume();
}

void TForm1::BitBtn4Click() {
  Label5->SetCaption(QStringLiteral("FFW "));
  const int32_t position = MediaPlayer1->Position();
  const int32_t length = MediaPlayer1->Length();
  MediaPlayer1->SetPosition(length - kStepMs < position ? length : position + kStepMs);
  if (MediaPlayer1->Tag != kTagStopped) MediaPlayer1->Resume();
}

void TForm1::BitBtn5Click() {
  Label5->SetCaption(QStringLiteral("    "));
  MediaPlayer1->Tag = kTagStopped;
  const uint64_t stopped = MediaPlayer1->LastStoppedRecording().serial;
  MediaPlayer1->Stop();
  TellOfSilentRecording(stopped);
}
