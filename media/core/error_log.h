#pragma once
// What the user is not shown: the technical side of an error (which library, which call, which
// code, errno) goes to standard error, one line per error, so the message box can speak plainly
// and a bug report still carries the facts. logError is the program's one writer of standard
// error: every line has its format. Any thread but the audio thread (it formats and writes).
#include <chrono>
#include <string>
#include <string_view>

// The technical facts of one failure, as "name=value" fields in the order they are given:
//   ErrorDetail().backend("pulseaudio").call("pa_stream_connect_playback").code("PA_ERR_NOENTITY (5)").str()
//   == "backend=pulseaudio call=pa_stream_connect_playback code=PA_ERR_NOENTITY (5)"
// An empty value is left out.
class ErrorDetail {
 public:
  // The sound server ("pulseaudio", "pipewire-pulse"), or the library ("libsndfile").
  ErrorDetail& backend(std::string_view value) { return field("backend", value); }
  // The call that failed ("pa_stream_connect_record", "sf_open").
  ErrorDetail& call(std::string_view value) { return field("call", value); }
  // Its result, by name where it has one ("PA_ERR_CONNECTIONREFUSED (6)").
  ErrorDetail& code(std::string_view value) { return field("code", value); }
  // errno, with the system's words for it: "errno=28 (No space left on device)"; 0 is left out.
  ErrorDetail& errnum(int value);
  // The library's own words (sf_strerror), or what the failure concerned.
  ErrorDetail& text(std::string_view value) { return field("text", value); }
  // The file or folder it concerned.
  ErrorDetail& path(std::string_view value) { return field("path", value); }
  // Fields already written by another ErrorDetail (its str()), after these.
  ErrorDetail& more(std::string_view fields);

  const std::string& str() const { return out_; }

 private:
  ErrorDetail& field(std::string_view name, std::string_view value);
  std::string out_;
};

// The line as it is written: "2026-12-20T09:15:02.123Z ternwick: <user text> | <detail>", with no
// line end; any line end inside either part becomes a blank, so one error is always one line.
std::string errorLogLine(std::chrono::system_clock::time_point when, std::string_view userText,
                         std::string_view detail);

// Writes errorLogLine(now, ...) and a line end to standard error in one write.
void logError(std::string_view userText, std::string_view detail);
