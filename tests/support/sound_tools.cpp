/*
 * Runs sound command-line tools as child processes and starts a private sound server for a test.
 * The functions that feed or record build argument lists, which Child::start spawns and
 * Child::stop ends and reaps. A Child inherits this process's environment at the moment it starts,
 * so one started while an OwnSoundServer is ok talks to that server. The server's constructor,
 * restart and destructor drive one shell script against one temporary folder, and the signal
 * methods find its processes through pid files there.
 */
#include "tests/support/sound_tools.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace sound_tools {

// A Child holds one process at a time, so an earlier one is stopped and reaped first. `argv` must
// hold at least the program's name.
bool Child::start(const std::vector<std::string>& argv) {
  stop();
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawnp returns the error number itself, and pid_ stays -1 unless the spawn succeeded.
  if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return false;
  pid_ = pid;
  return true;
}

// Polls every 10 ms. A child ended by a signal gives 128 plus its number, so SIGINT (2) gives 130
// and cannot be confused with the -1 for no result.
int Child::wait(double seconds) {
  if (pid_ <= 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      // Once reaped, the pid may be reused by the system, so it is forgotten before a later stop()
      // could signal it.
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (r < 0 || std::chrono::steady_clock::now() > deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

int Child::stop(double graceSeconds) {
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGINT);
  int status = wait(graceSeconds);
  // -1 with pid_ still set means the child was not reaped. The second wait can take as long again,
  // so stop() may last about twice `graceSeconds`.
  if (status == -1 && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    status = wait(graceSeconds);
  }
  return status;
}

std::vector<std::string> feedMicrophone(const std::string& file) {
  // 100 ms, as the end-to-end harness asks: at 10 ms the feed ran dry on a loaded machine and the
  // tone reached the microphone with gaps in it.
  return {"paplay", "--device=mic", "--latency-msec=100", file};
}

namespace {
std::vector<std::string> recordSource(const std::string& source, const std::string& file, unsigned rate,
                                      unsigned channels) {
  return {"parecord", "--device=" + source, "--latency-msec=20", "--file-format=wav",
          "--format=s16le", "--rate=" + std::to_string(rate), "--channels=" + std::to_string(channels),
          file};
}
}  // namespace

std::vector<std::string> recordSpeaker(const std::string& file, unsigned rate, unsigned channels) {
  return recordSource("speaker.monitor", file, rate, channels);
}

std::vector<std::string> recordMicrophone(const std::string& file, unsigned rate, unsigned channels) {
  return recordSource("mic.monitor", file, rate, channels);
}

bool soundServerAvailable() {
  // Without PULSE_SERVER, pactl would look for the user's own server, which must not count as the
  // run's.
  if (!std::getenv("PULSE_SERVER")) return false;
  return std::system("pactl info >/dev/null 2>&1") == 0;
}

bool soundServerIsPipeWire() {
  // The pipeline's status is grep's, so no answer from a server also gives false.
  return std::system("pactl info 2>/dev/null | grep -q '^Server Name: .*PipeWire'") == 0;
}

// The start script of the run's kind of server (scripts/with_services.sh names it), PulseAudio's
// when run outside it.
static std::string serverScript() {
  const char* script = std::getenv("TERNWICK_SOUND_SERVER_SCRIPT");
  return script && *script ? script : std::string(TERNWICK_SOURCE_DIR) + "/scripts/sound_server.sh";
}

OwnSoundServer::OwnSoundServer() {
  char pattern[] = "/tmp/ternwick-own-server.XXXXXX";
  if (!::mkdtemp(pattern)) {
    error_ = "mkdtemp failed";
    return;
  }
  // Set before the script runs, so the destructor cleans up the folder even after a failed start.
  dir_ = pattern;
  const std::string command = serverScript() + " start " + dir_;
  FILE* out = ::popen(command.c_str(), "r");
  if (!out) {
    error_ = "cannot run " + command;
    return;
  }
  std::string server, runtime;
  char line[4096];
  while (std::fgets(line, sizeof line, out)) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.rfind("PULSE_SERVER=", 0) == 0) server = text.substr(13);
    if (text.rfind("XDG_RUNTIME_DIR=", 0) == 0) runtime = text.substr(16);
  }
  if (::pclose(out) != 0 || server.empty()) {
    error_ = "the sound server did not start";
    return;
  }
  // Copied into strings before setenv, which may invalidate what getenv returned.
  if (const char* s = std::getenv("PULSE_SERVER")) {
    hadServer_ = true;
    savedServer_ = s;
  }
  if (const char* r = std::getenv("XDG_RUNTIME_DIR")) {
    hadRuntime_ = true;
    savedRuntime_ = r;
  }
  ::setenv("PULSE_SERVER", server.c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  ok_ = true;
}

void OwnSoundServer::kill() {
  std::ifstream pidFile(dir_ + "/pulse/server.pid");
  pid_t pid = 0;
  // A missing or unreadable pid file sends nothing. Zero or a negative pid would address whole
  // process groups.
  if (pidFile >> pid && pid > 0) ::kill(pid, SIGKILL);
}

void OwnSoundServer::signalAll(int signal) {
  std::vector<std::string> files = {dir_ + "/pulse/server.pid"};
  std::error_code error;
  // With the error code, a missing pipewire folder yields no entries instead of throwing, leaving
  // only the pulse pid.
  for (const auto& entry : std::filesystem::directory_iterator(dir_ + "/pipewire", error)) {
    if (entry.path().extension() == ".pid" && entry.path().stem() != "bus") files.push_back(entry.path().string());
  }
  for (const std::string& file : files) {
    std::ifstream pidFile(file);
    pid_t pid = 0;
    if (pidFile >> pid && pid > 0) ::kill(pid, signal);
  }
}

bool OwnSoundServer::restart() {
  const std::string command = serverScript() + " stop " + dir_ + " >/dev/null 2>&1; " + serverScript() + " start " +
                              dir_ + " >/dev/null";
  // The status is that of the start alone. Its printed address is discarded, as PULSE_SERVER keeps
  // the one from the constructor.
  return std::system(command.c_str()) == 0;
}

OwnSoundServer::~OwnSoundServer() {
  // Empty only when mkdtemp failed, when there is nothing to stop or remove.
  if (!dir_.empty()) {
    const std::string command = serverScript() + " stop " + dir_ +
                                " >/dev/null 2>&1; rm -rf " + dir_;
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not stop the sound server in %s\n", dir_.c_str());
  }
  if (ok_) {
    // A variable that was unset is unset again, not left empty, since soundServerAvailable() tests
    // only whether it exists.
    if (hadServer_) ::setenv("PULSE_SERVER", savedServer_.c_str(), 1); else ::unsetenv("PULSE_SERVER");
    if (hadRuntime_) ::setenv("XDG_RUNTIME_DIR", savedRuntime_.c_str(), 1); else ::unsetenv("XDG_RUNTIME_DIR");
  }
}

}  // namespace sound_tools
