#pragma once
// The spool: the take written to disk while it is recorded, so that a crash, a kill or a power cut
// loses at most the last second of it. It is a wave file with an 80-byte header whose sizes are
// brought up to date at each sync; the data after the header is the take so far. The header keeps
// room for RF64's 64-bit sizes in a JUNK chunk (which every reader skips), so a take that grows
// past 4 GiB turns the same header into RF64 in place, without moving a byte of audio.
// A spool that is still being written is locked (flock), so a second instance never takes it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "media/core/device_error.h"
#include "media/core/posix_file.h"
#include "media/core/wave_format.h"

inline constexpr char kSpoolExtension[] = ".spool";
inline constexpr size_t kWaveHeaderBytes = 44;
inline constexpr size_t kSpoolHeaderBytes = 80;

// Any thread. The canonical 44-byte header for `dataBytes` of data (the RIFF size counts the pad
// byte of odd data), as spools of earlier versions have it; sizes past 4 GiB are held at the most
// RIFF can say.
void canonicalWaveHeader(const WaveFormat& format, uint64_t dataBytes, uint8_t out[kWaveHeaderBytes]);
// Any thread. The spool's header for `dataBytes` of data: RIFF with a JUNK chunk where ds64 goes
// while the sizes fit 32 bits, RF64 with that chunk made ds64 past them.
void spoolWaveHeader(const WaveFormat& format, uint64_t dataBytes, uint8_t out[kSpoolHeaderBytes]);

// One spool, used by one thread at a time: the capture writer's while it runs, then the window
// thread's once it has joined that one.
class SpoolFile {
 public:
  SpoolFile() = default;
  ~SpoolFile();
  SpoolFile(const SpoolFile&) = delete;
  SpoolFile& operator=(const SpoolFile&) = delete;

  // Its writer's thread. Creates a new spool in `folder`, named by the time now, with its header
  // on disk. On failure (the folder does not take it) `detail` says why.
  DeviceError create(const std::string& folder, const WaveFormat& format, std::string* detail);
  // Its writer's thread, or any thread once that one has been joined.
  bool isOpen() const { return fd_.valid(); }
  const std::string& path() const { return path_; }
  uint64_t dataBytes() const { return dataBytes_; }

  // Its writer's thread. Appends take bytes; fails when the disk refuses them.
  DeviceError write(const uint8_t* data, size_t bytes, std::string* detail);
  // Its writer's thread. Writes the header's sizes and flushes everything to the disk. Fails when
  // that fails, or when the spool was removed from under us (its folder deleted), since then it
  // would keep nothing.
  DeviceError sync(std::string* detail);
  // Its writer's thread. Syncs, unlocks and closes; the file stays for the keeper or the next start.
  void close();
  // Its writer's thread, once a write or a sync failed (a full disk): the spool stays as the
  // recording up to there. Cut to the whole frames it holds, its header made right for them,
  // synced and closed. False when the file was removed from under us: then it holds nothing.
  bool finish(std::string* detail);

 private:
  FileDescriptor fd_;
  std::string path_;
  WaveFormat format_;
  uint64_t dataBytes_ = 0;
};

// What became of a spool that recoverSpool did not fail on.
enum class SpoolRecovery {
  kMade,     // now a wave file of the frames it held
  kRemoved,  // it held no frame (empty, cut inside its header, or not a spool of ours)
  kBusy,     // another instance is still writing it
};

// Window thread only, at start-up. Makes a spool left behind into a playable wave file in its own
// folder, named by the time it was last written: the whole frames it holds, whatever its header
// last said, with a correct header (RF64 past 4 GiB; a spool of an earlier version, whose header
// has no room for that, keeps its frames past 4 GiB in the file, after the data chunk).
// O(1) in the spool's length: the header is fixed in place and the file renamed. On success
// `outcome` says what became of it and `made` receives the wave file's path; a spool that could
// not be made into a wave file stays for the next start.
DeviceError recoverSpool(const std::string& path, SpoolRecovery* outcome, std::string* made,
                         std::string* detail);
