// The transport: start-up's open of the template, and the five glyph buttons. The recorder's
// whole state is MediaPlayer1's Tag: 0 stopped, 1 playing, 2 recording. It records the last
// command given, not what the device is doing (it stays 1 after playback ran to the end).
// Window thread only.
#include "platform/label.h"
#include "platform/media/media_player.h"
#include "platform/timer.h"
#include "recorder/template_file.h"
#include "ui/form1.h"

namespace {

constexpr int32_t kStopped = 0;
constexpr int32_t kPlaying = 1;
constexpr int32_t kRecording = 2;

constexpr int32_t kStepMs = 1000;
// The poll runs ten times a second while playing, once a second while recording.
constexpr int kPlayPollMs = 100;
constexpr int kRecordPollMs = 1000;

}  // namespace

// When the open raises, FileName keeps the template's name and no device is open.
void TForm1::OpenTemplate() {
  MediaPlayer1->FileName = kTemplateFileName;
  MediaPlayer1->Open();
  MediaPlayer1->FileName = kDefaultSaveName;
}

void TForm1::FormCreate() { OpenTemplate(); }

// Each command does its steps in order; an error in a later step leaves the earlier ones done.
// A record or play that the device cannot start raises from the player, after the status text,
// the interval and Tag have changed.

void TForm1::BitBtn1Click() {
  Label5->SetCaption(QStringLiteral("REC"));
  Timer1->SetInterval(kRecordPollMs);
  MediaPlayer1->Tag = kRecording;
  MediaPlayer1->StartRecording();
}

void TForm1::BitBtn2Click() {
  Label5->SetCaption(QStringLiteral("PLAY"));
  Timer1->SetInterval(kPlayPollMs);
  MediaPlayer1->Tag = kPlaying;
  MediaPlayer1->Play();
}

// The steps never go before the start or past the length. While playing or recording the device
// goes on from the new place (the player plays instead when the device cannot resume).
void TForm1::BitBtn3Click() {
  Label5->SetCaption(QStringLiteral("FRW "));
  const int32_t position = MediaPlayer1->Position();
  MediaPlayer1->SetPosition(position < kStepMs ? 0 : position - kStepMs);
  if (MediaPlayer1->Tag != kStopped) MediaPlayer1->Resume();
}

void TForm1::BitBtn4Click() {
  Label5->SetCaption(QStringLiteral("FFW "));
  const int32_t position = MediaPlayer1->Position();
  const int32_t length = MediaPlayer1->Length();
  MediaPlayer1->SetPosition(length - kStepMs < position ? length : position + kStepMs);
  if (MediaPlayer1->Tag != kStopped) MediaPlayer1->Resume();
}

void TForm1::BitBtn5Click() {
  Label5->SetCaption(QStringLiteral("    "));
  MediaPlayer1->Tag = kStopped;
  MediaPlayer1->Stop();
}
