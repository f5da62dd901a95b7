// Telling a recording that stopped silent: a microphone muted, unplugged or not the one chosen
// gives a take of nothing, and a user who finds out at playback has lost what was said. One
// notification and one line on standard error for each such recording that Stop or Play ended; a
// recording with sound says nothing, and one dropped by 新規作成, an open or a close is kept and
// told as kept audio. Window thread only.
#include <cmath>
#include <cstdio>
#include <string>

#include "components/desktop_notice.h"
#include "media/core/error_log.h"
#include "media/device/media_player.h"
#include "recorder/form1.h"
#include "recorder/texts.h"

namespace {

// -60 dBFS: below any microphone's own noise that is switched on, above digital silence and the
// faint hum of a muted input.
constexpr float kSilentBelow = 0.001f;

std::string decibelsText(float peak) {
  if (peak <= 0.0f) return "-infdBFS";
  char text[32];
  std::snprintf(text, sizeof text, "%.1fdBFS", 20.0 * std::log10(double(peak)));
  return text;
}

}  // namespace

void TForm1::TellOfSilentRecording(uint64_t stoppedBefore) {
  const StoppedRecording& stopped = MediaPlayer1->LastStoppedRecording();
  if (stopped.serial == stoppedBefore) return;
  if (stopped.frames == 0 || stopped.peak >= kSilentBelow) return;
  // The server's default source, when the backend cannot name it.
  const std::string source = stopped.source.empty() ? "unknown" : stopped.source;
  logError(kSilentRecordingLog, ErrorDetail()
                                    .more("source=" + source)
                                    .more("peak=" + decibelsText(stopped.peak))
                                    .more("frames=" + std::to_string(stopped.frames))
                                    .str());
  notifyDesktop(silentRecordingSummary(), silentRecordingBody(QString::fromStdString(stopped.source)));
}
