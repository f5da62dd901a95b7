#pragma once
// Every sentence the media core says, in one place: the Japanese texts the user reads (a message
// box shows them, with the file name and detail the device adds) and the lines that go to standard
// error only (logError, error_log.h). A text is named for what it says; none is written twice.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "media/core/device_error.h"

// ---- what the user reads: half-width katakana for loan words, no full stop (the error display adds it)

// The text of a code.
const char* deviceErrorText(DeviceError code);

// Said once when no folder takes the recording's spool any more for a full disk.
std::string diskFullWhileRecordingText();
// Said once when no folder takes the recording's spool any more, for whatever reason, with each
// folder tried and why it took nothing (diskFullWhileRecordingText's words when a disk was full).
std::string noSpoolWhileRecordingText(const std::vector<std::pair<std::string, DeviceError>>& refused);
// Said for each new run of frames lost from a recording: "... (120 ﾐﾘ秒)".
std::string captureOverrunText(uint64_t lostMs);

// The system's cause of a failed file operation where it says more than the code's own text
// ("ﾃﾞｨｽｸの空きが足りません" for ENOSPC); empty where it would not.
std::string systemErrorText(int err);
// What a file that is not a regular file is: a FIFO, a socket, a device; empty for anything else.
std::string fileKindText(mode_t mode);
// The details of a wave header that cannot be read.
std::string byteCountText(uint64_t bytes);
std::string extensibleTooShortText(uint32_t bytes);    // "18 ﾊﾞｲﾄ (WAVE_FORMAT_EXTENSIBLE)"
std::string formatTagText(uint16_t tag);               // "形式 0x0011"
std::string channelCountText(uint32_t channels);       // "6 ﾁｬﾝﾈﾙ"
std::string sampleBitsText(uint32_t bits);             // "24 ﾋﾞｯﾄ"
std::string rateOutOfRangeText(uint32_t rate, uint32_t minRate, uint32_t maxRate);
std::string blockSizeText(uint32_t bytes);             // "ﾌﾞﾛｯｸ 3 ﾊﾞｲﾄ"
std::string byteRateMismatchText(uint32_t byteRate, uint64_t expected);
// `idText` (chunkIdText) claims `size` bytes where the file has `left` after its header.
std::string chunkPastEndText(const std::string& idText, uint64_t size, uint64_t left);
// ds64 says the data has `dataBytes` where the file has `left` after the data chunk's header.
std::string ds64PastEndText(uint64_t dataBytes, uint64_t left);
// An extensible sub-format GUID (16 bytes as stored): "ｻﾌﾞﾌｫｰﾏｯﾄ {...}".
std::string subFormatText(const uint8_t* guid);
// More valid bits than the sample has: "有効ﾋﾞｯﾄ 32, ｻﾝﾌﾟﾙ 24 ﾋﾞｯﾄ".
std::string validBitsText(uint32_t validBits, uint32_t bits);
// A stream the sound server refused: "384000 Hz, 2 ﾁｬﾝﾈﾙ".
std::string streamFormatText(uint32_t rate, uint32_t channels);
// The file got shorter while it was read.
std::string fileShrankText();
// What a kind of file holds, said when a save to it is refused: "FLAC が保てるのは 8, 16, 24 ﾋﾞｯﾄの
// 整数ｻﾝﾌﾟﾙだけです".
enum class KindLimit {
  kIntegersTo24Bits,
  kNo64BitIntegers,
  kRatesTo200kHz,
  kOpusRates,
  kMp3Rates,
  kTwoChannels,
  kFourGibibytes,
  kRefusedByLibrary,  // libsndfile's own check says no
  kNotWritten,        // a kind of audio file that no save writes (`kind` is its extension)
};
std::string kindLimitText(const char* kind, KindLimit limit);
// The kinds that would hold it, named as the user knows them: "WAV, W64, CAF なら保存できます".
std::string kindsThatWorkText(const std::string& kinds);
// The folder that unsaved audio is kept in, in the working folder or the state folder.
inline constexpr char kUnsavedFolderName[] = "未保存";
// Said for a run of frames lost from a recording that the sound server never sent (it stalled or
// dropped them), with its amount: "... (5820 ﾐﾘ秒)".
std::string serverDroppedText(uint64_t lostMs);
// Said once when the stream under a take (`recording`) or a playback went away: what was recorded
// stays, and it goes on by itself when the sound server is back.
std::string streamLostUntilTheServerIsBackText(bool recording);
// Said in a desktop notice when the server moved a take (`recording`) or a playback to `device`;
// a take moved onto a monitor records what the speaker plays, and is told so.
std::string deviceMovedText(bool recording, const std::string& device, bool monitor);
// Another program cut the opened file `name` short while it was open: what it lost is silence.
std::string fileShrankUnderUsText(const std::string& name);

// ---- standard error only: what became of audio that was never saved (no box ever shows these)

inline constexpr char kUnsavedKeptLog[] = "the unsaved recording was kept";
inline constexpr char kUnsavedNotKeptLog[] = "could not keep the unsaved recording";
inline constexpr char kSpoolRecoveredLog[] = "a recording left behind was made into a wave file";
inline constexpr char kSpoolEmptyLog[] = "removed a spool that held no audio";
inline constexpr char kSpoolNotRecoveredLog[] = "could not recover a recording left behind";
inline constexpr char kNoSpoolFolderLog[] = "recording goes on without a spool: no folder takes it";
inline constexpr char kSpoolFolderRefusedLog[] = "cannot spool the recording in this folder";
inline constexpr char kUnsavedFolderNotOursLog[] =
    "the unsaved-audio folder is not a folder of the working folder's, using the state folder";
inline constexpr char kSpoolNotCutLog[] = "could not bring a spool that stopped growing to what it holds";
inline constexpr char kSpoolKeptAsItIsLog[] = "the spool stopped growing and stays as the recording up to here";
inline constexpr char kUnsavedRestKeptLog[] =
    "no folder takes the whole unsaved recording: its spools stay, and the rest was kept";
inline constexpr char kSpoolMovedLog[] = "the spool failed, moving on to the next folder";
inline constexpr char kNoStateFolderLog[] = "no state folder for unsaved audio: there is no home folder";
inline constexpr char kUnsavedFolderNotRecoveredLog[] =
    "an unsaved-audio folder is not ours alone: nothing in it is recovered or touched";
inline constexpr char kSpoolNotOursLog[] = "a spool that is not ours is left as it is";
