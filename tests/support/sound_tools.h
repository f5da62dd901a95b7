#pragma once
// Sound-server helpers for tests: child processes (paplay into "mic", parecord from
// "speaker.monitor") and a private sound server of a test's own, for the tests that kill one.
#include <signal.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace sound_tools {

// A child process, stopped (SIGINT, then SIGKILL) and reaped when it goes out of scope.
class Child {
 public:
  Child() = default;
  // Starts `argv` (searched on PATH); false when it could not be started.
  bool start(const std::vector<std::string>& argv);
  // Sends SIGINT and waits up to `graceSeconds` before SIGKILL; returns the exit status.
  int stop(double graceSeconds = 5.0);
  // Waits up to `seconds` for the child to end by itself; -1 on timeout.
  int wait(double seconds);
  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  ~Child() { stop(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

 private:
  pid_t pid_ = -1;
};

// `paplay` feeding `file` into the sink "mic".
std::vector<std::string> feedMicrophone(const std::string& file);
// `parecord` from "speaker.monitor" into `file` in the given format.
std::vector<std::string> recordSpeaker(const std::string& file, unsigned rate, unsigned channels);
// The same from "mic.monitor": what any recording client of the server is given.
std::vector<std::string> recordMicrophone(const std::string& file, unsigned rate, unsigned channels);

// Whether the shared private sound server of the test run is there (PULSE_SERVER answers).
bool soundServerAvailable();
// Whether that server is PipeWire's pulse server (it says so in its name), not PulseAudio.
bool soundServerIsPipeWire();

// A sound server of the test's own, of the run's kind, in a fresh folder, so it may kill it.
// Its address goes into this process's PULSE_SERVER and XDG_RUNTIME_DIR while it lives.
class OwnSoundServer {
 public:
  OwnSoundServer();
  ~OwnSoundServer();
  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  // SIGKILL, as if the server crashed.
  void kill();
  // SIGSTOP to every process of the server (on PipeWire the daemons and the pulse server), as a
  // server that hangs; thaw() sends SIGCONT.
  void freeze() { signalAll(SIGSTOP); }
  void thaw() { signalAll(SIGCONT); }
  void signalAll(int signal);
  // After a kill: the server of the same kind at the same address again, as when it is
  // started again after a crash. False when it did not come up.
  bool restart();

 private:
  std::string dir_;
  std::string savedServer_;
  std::string savedRuntime_;
  bool hadServer_ = false;
  bool hadRuntime_ = false;
  bool ok_ = false;
  std::string error_;
};

}  // namespace sound_tools
