/*
 * Builds and writes one-line error reports. ErrorDetail gathers name=value fields through chained
 * calls, errorLogLine joins them to a UTC time and the user's text, and logError sends the result
 * to standard error.
 */
#include "media/core/error_log.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "media/core/posix_file.h"

ErrorDetail& ErrorDetail::field(std::string_view name, std::string_view value) {
  if (value.empty()) return *this;
  // The blank goes in only between fields, so a skipped first field leaves none at the front.
  if (!out_.empty()) out_ += ' ';
  out_.append(name).append("=").append(value);
  return *this;
}

ErrorDetail& ErrorDetail::more(std::string_view fields) {
  if (fields.empty()) return *this;
  if (!out_.empty()) out_ += ' ';
  out_.append(fields);
  return *this;
}

ErrorDetail& ErrorDetail::errnum(int value) {
  if (value == 0) return *this;
  return field("errno", std::to_string(value) + " (" + std::strerror(value) + ")");
}

std::string errorLogLine(std::chrono::system_clock::time_point when, std::string_view userText,
                         std::string_view detail) {
  using namespace std::chrono;
  const std::time_t seconds = system_clock::to_time_t(when);
  const auto millis = duration_cast<milliseconds>(when.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char stamp[40];
  const size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
  // For a four-digit year n is 19, the length without the terminator, so the milliseconds start on
  // top of it: 09:15:02 becomes 09:15:02.123Z.
  std::snprintf(stamp + n, sizeof stamp - n, ".%03dZ", static_cast<int>(millis < 0 ? millis + 1000 : millis));

  std::string line = std::string(stamp) + " ternwick: ";
  line.append(userText);
  if (!detail.empty()) line.append(" | ").append(detail);
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return line;
}

void logError(std::string_view userText, std::string_view detail) {
  // Formatting and writing can change errno; the caller's value is put back at the end, so it can
  // still be read after logging.
  const int saved = errno;
  // The line end is added after errorLogLine has blanked those inside the texts, so it is the only
  // one.
  const std::string line = errorLogLine(std::chrono::system_clock::now(), userText, detail) + '\n';
  // One write, so lines from two threads never interleave; a short write to a pipe is retried.
  // Standard error that takes nothing has nowhere to say so.
  int ignored = 0;
  writeAll(STDERR_FILENO, reinterpret_cast<const uint8_t*>(line.data()), line.size(), &ignored);
  errno = saved;
}
