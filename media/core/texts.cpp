/*
 * Builds the wording for media failures and notices, from short details such as a byte count to
 * whole sentences. Fixed causes come from one lookup by DeviceError, and other functions extend
 * its result with amounts, folders or a further sentence. Small formatters for bytes and channels
 * are reused inside longer texts, so a unit reads the same wherever they serve. No function here
 * keeps state, so they can be called in any order. Joined texts rely on their parts having no
 * closing full stop.
 */
#include "media/core/texts.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

// Each text names the cause in the words of the device's own messages: half-width katakana for
// loan words, no full stop (the error display adds it). Where the user can do something about it
// (the sound server, the microphone, the speaker), a second sentence says what; the technical
// detail (backend, call, code) goes to standard error, never into the text (error_log.h).
const char* deviceErrorText(DeviceError code) {
  // There is no default label, so a compiler that warns about unhandled enumerators can point at a
  // new code that has no text yet.
  switch (code) {
    case DeviceError::kNone: return "ｴﾗｰはありません";
    case DeviceError::kNotOpen: return "MCI ﾃﾞﾊﾞｲｽがありません";
    case DeviceError::kUnknown: return "原因不明のｴﾗｰ";

    case DeviceError::kFileNotFound: return "ﾌｧｲﾙが見つかりません";
    case DeviceError::kIsDirectory: return "ﾌｫﾙﾀﾞはﾌｧｲﾙとして開けません";
    case DeviceError::kNotRegularFile: return "通常のﾌｧｲﾙではありません";
    case DeviceError::kNoReadPermission: return "ﾌｧｲﾙを読む権限がありません";
    case DeviceError::kReadFailed: return "ﾌｧｲﾙを読み込めません";
    case DeviceError::kFileEmpty: return "ﾌｧｲﾙが空です";
    case DeviceError::kOutOfMemory: return "ﾒﾓﾘｰが足りません";

    case DeviceError::kNotRiffWave: return "RIFF WAVE 形式のﾌｧｲﾙではありません";
    case DeviceError::kTruncatedHeader: return "ﾌｧｲﾙのﾍｯﾀﾞｰが途中で切れています";
    case DeviceError::kChunkSizeMismatch: return "ﾍｯﾀﾞｰのｻｲｽﾞがﾌｧｲﾙの大きさと合いません";
    case DeviceError::kNoFormatChunk: return "ﾌｫｰﾏｯﾄ (fmt) ﾁｬﾝｸがありません";
    case DeviceError::kFormatChunkTooShort: return "ﾌｫｰﾏｯﾄ (fmt) ﾁｬﾝｸが短すぎます";
    case DeviceError::kNoDataChunk: return "ﾃﾞｰﾀ (data) ﾁｬﾝｸがありません";
    case DeviceError::kDataBeforeFormat: return "ﾃﾞｰﾀ (data) ﾁｬﾝｸがﾌｫｰﾏｯﾄ (fmt) ﾁｬﾝｸより前にあります";
    case DeviceError::kNoDs64Chunk: return "RF64 ﾌｧｲﾙの先頭にｻｲｽﾞ (ds64) ﾁｬﾝｸがありません";
    case DeviceError::kDs64TooShort: return "ｻｲｽﾞ (ds64) ﾁｬﾝｸが短すぎます";
    case DeviceError::kDs64Mismatch: return "ｻｲｽﾞ (ds64) ﾁｬﾝｸのﾃﾞｰﾀｻｲｽﾞがﾌｧｲﾙの大きさと合いません";
    case DeviceError::kCompressedFormat: return "この圧縮ｵｰﾃﾞｨｵ形式には対応していません";
    case DeviceError::kUnknownSubFormat: return "WAVE_FORMAT_EXTENSIBLE のｻﾌﾞﾌｫｰﾏｯﾄに対応していません";
    case DeviceError::kUndecodable: return "圧縮されたｵｰﾃﾞｨｵを復号できません。ﾌｧｲﾙが壊れているおそれがあります";
    case DeviceError::kFloatFormat: return "32 ﾋﾞｯﾄと 64 ﾋﾞｯﾄ以外の浮動小数点ｻﾝﾌﾟﾙには対応していません";
    case DeviceError::kZeroChannels: return "ﾁｬﾝﾈﾙ数が 0 です";
    case DeviceError::kZeroRate: return "ｻﾝﾌﾟﾘﾝｸﾞﾚｰﾄが 0 です";
    case DeviceError::kUnsupportedRate: return "このｻﾝﾌﾟﾘﾝｸﾞﾚｰﾄには対応していません";
    // The limit is spelled out in the words, not taken from a constant, so this text has to change
    // together with the check that returns the code.
    case DeviceError::kTooManyChannels: return "9 ﾁｬﾝﾈﾙ以上には対応していません (8 ﾁｬﾝﾈﾙまで)";
    case DeviceError::kUnsupportedBits: return "8, 16, 24, 32 ﾋﾞｯﾄ以外の整数ｻﾝﾌﾟﾙには対応していません";
    case DeviceError::kInconsistentFormat: return "ﾌｫｰﾏｯﾄ情報のﾌﾞﾛｯｸｻｲｽﾞが矛盾しています";
    case DeviceError::kNotAudio: return "ｵｰﾃﾞｨｵﾌｧｲﾙではないか、読めない形式です";

    case DeviceError::kNoSoundServer:
      return "ｻｳﾝﾄﾞｻｰﾊﾞｰに接続できません。ｻｳﾝﾄﾞｻｰﾊﾞｰ (PipeWire か PulseAudio) を起動してください";
    case DeviceError::kNoInputDevice:
      return "録音ﾃﾞﾊﾞｲｽがありません。ﾏｲｸがつながっていて、ｻｳﾝﾄﾞの設定で入力に選ばれているか確かめてください";
    case DeviceError::kNoOutputDevice:
      return "再生ﾃﾞﾊﾞｲｽがありません。ｽﾋﾟｰｶｰかﾍｯﾄﾞﾎﾝがつながっていて、ｻｳﾝﾄﾞの設定で出力に選ばれているか確かめてください";
    case DeviceError::kStreamRefused:
      return "ｻｳﾝﾄﾞﾃﾞﾊﾞｲｽがｽﾄﾘｰﾑを開けませんでした。ｻｳﾝﾄﾞの設定でﾏｲｸとｽﾋﾟｰｶｰを確かめて、もう一度お試しください";
    case DeviceError::kFormatNotPlayable: return "ｻｳﾝﾄﾞｻｰﾊﾞｰがこの形式を再生できません";
    // streamLostUntilTheServerIsBackText continues this text with a full stop and more sentences,
    // so it has to stay a complete sentence without one.
    case DeviceError::kStreamLost: return "ｻｳﾝﾄﾞﾃﾞﾊﾞｲｽとの接続が切れました";
    case DeviceError::kCaptureOverrun: return "録音が追いつかず、音の一部が失われました";
    case DeviceError::kNothingToResume: return "再開する操作がありません";

    case DeviceError::kSaveNoName: return "保存するﾌｧｲﾙ名がありません";
    case DeviceError::kSaveFolderMissing: return "保存先のﾌｫﾙﾀﾞがありません";
    case DeviceError::kSaveNoPermission: return "保存先に書き込む権限がありません";
    case DeviceError::kSaveReadOnly: return "保存先は読み取り専用です";
    case DeviceError::kSaveIsDirectory: return "同じ名前のﾌｫﾙﾀﾞがあるため保存できません";
    case DeviceError::kSaveNotRegularFile: return "その名前は通常のﾌｧｲﾙではないため保存できません";
    case DeviceError::kSaveDiskFull: return "ﾃﾞｨｽｸの空きが足りないため保存できません";
    case DeviceError::kSaveUnsupportedPlace: return "この場所にはﾌｧｲﾙを保存できません";
    case DeviceError::kSaveFailed: return "ﾌｧｲﾙを保存できません";
    case DeviceError::kSaveKindCannotHold: return "名前の形式ではこの音声を保存できません";
    case DeviceError::kSaveFolderNotOurs: return "自分だけのﾌｫﾙﾀﾞではありません (ﾘﾝｸか、ほかのﾕｰｻﾞｰのﾌｫﾙﾀﾞか、ほかのﾕｰｻﾞｰも書き込めるﾌｫﾙﾀﾞ)";
    case DeviceError::kSaveCancelled: return "保存を取り消しました";
  }
  // Reached only by a value that matches no case, such as an integer cast to the enum. The call
  // goes one level deep because kUnknown has its own case above; without that case it would never
  // end.
  return deviceErrorText(DeviceError::kUnknown);
}

std::string diskFullWhileRecordingText() {
  return "ﾃﾞｨｽｸがいっぱいです。録音は続いていますが、ここからはﾒﾓﾘｰの中にしかありません。"
         "別の場所 (空きのあるﾃﾞｨｽｸ) に保存してください";
}

std::string noSpoolWhileRecordingText(const std::vector<std::pair<std::string, DeviceError>>& refused) {
  // A full disk among the causes has its own words: more room is what helps.
  bool full = false;
  // One full disk anywhere in the list is enough: with a permission failure first and
  // kSaveDiskFull second, full becomes true and stays true.
  for (const auto& refusal : refused) full = full || refusal.second == DeviceError::kSaveDiskFull;
  std::string text = full ? diskFullWhileRecordingText()
                          : "録音をﾃﾞｨｽｸに書けません。録音は続いていますが、ここからはﾒﾓﾘｰの中にしかありません。"
                            "別の場所に保存してください";
  // One line per folder, in the order given, so a read-only "/a" adds "/a: 保存先は読み取り専用です" on a new
  // line. An empty list leaves the opening sentences alone.
  for (const auto& [folder, code] : refused) text += "\n" + folder + ": " + deviceErrorText(code);
  return text;
}

std::string captureOverrunText(uint64_t lostMs) {
  // The first operand is made a std::string because two C strings cannot be joined with +.
  return std::string(deviceErrorText(DeviceError::kCaptureOverrun)) + " (" + std::to_string(lostMs) + " ﾐﾘ秒)";
}

// Only where ours would say more than the code's own text; the system's words go to standard error.
std::string systemErrorText(int err) {
  // Takes errno values. Those that share a label differ in detail but not in what the user would
  // be told.
  switch (err) {
    case EIO: return "入出力ｴﾗｰ";
    case ELOOP: return "ｼﾝﾎﾞﾘｯｸﾘﾝｸが多すぎるか循環しています";
    case ENAMETOOLONG: return "ﾌｧｲﾙ名が長すぎます";
    // EMFILE is the limit of this process and ENFILE that of the whole system.
    case EMFILE:
    case ENFILE: return "開いているﾌｧｲﾙが多すぎます";
    case ENOMEM: return "ﾒﾓﾘｰが足りません";
    case ENXIO:
    case ENODEV: return "相手のいないﾃﾞﾊﾞｲｽかｿｹｯﾄです";
    case EOVERFLOW:
    case EFBIG: return "ﾌｧｲﾙが大きすぎます";
    case ESTALE: return "ﾈｯﾄﾜｰｸ上のﾌｧｲﾙが無効になりました";
    case ETXTBSY:
    case EBUSY: return "ﾌｧｲﾙは使用中です";
    case ENOSPC: return "ﾃﾞｨｽｸの空きが足りません";
    case EDQUOT: return "ﾃﾞｨｽｸの使用量の上限に達しました";
    // Causes such as ENOENT and EACCES end here with an empty string, since the DeviceError texts
    // already say as much. Callers have to expect the empty result.
    default: return {};
  }
}

std::string fileKindText(mode_t mode) {
  if (S_ISFIFO(mode)) return "名前付きﾊﾟｲﾌﾟ (FIFO)";
  if (S_ISSOCK(mode)) return "ｿｹｯﾄ";
  if (S_ISCHR(mode)) return "ｷｬﾗｸﾀｰﾃﾞﾊﾞｲｽ";
  if (S_ISBLK(mode)) return "ﾌﾞﾛｯｸﾃﾞﾊﾞｲｽ";
  // Regular files and directories come here too, so empty does not mean that the mode was invalid.
  return {};
}

std::string byteCountText(uint64_t bytes) { return std::to_string(bytes) + " ﾊﾞｲﾄ"; }

std::string extensibleTooShortText(uint32_t bytes) {
  return byteCountText(bytes) + " (WAVE_FORMAT_EXTENSIBLE)";
}

std::string formatTagText(uint16_t tag) {
  char text[8];
  // At most "0xFFFF" from 16 bits: six characters and the terminator, which fit in the eight
  // bytes. Tag 85 gives "0x0055".
  std::snprintf(text, sizeof text, "0x%04X", tag);
  return std::string("形式 ") + text;
}

std::string channelCountText(uint32_t channels) { return std::to_string(channels) + " ﾁｬﾝﾈﾙ"; }

std::string sampleBitsText(uint32_t bits) { return std::to_string(bits) + " ﾋﾞｯﾄ"; }

std::string rateOutOfRangeText(uint32_t rate, uint32_t minRate, uint32_t maxRate) {
  return std::to_string(rate) + " Hz, 対応は " + std::to_string(minRate) + "〜" + std::to_string(maxRate) + " Hz";
}

std::string blockSizeText(uint32_t bytes) { return "ﾌﾞﾛｯｸ " + byteCountText(bytes); }

// The product is 64 bits wide because a 32-bit rate times a block size can exceed 32 bits. For
// 44100 Hz and 4-byte blocks, expected is 176400, and a header that says 88200 shows both numbers.
std::string byteRateMismatchText(uint32_t byteRate, uint64_t expected) {
  return "ﾊﾞｲﾄﾚｰﾄ " + std::to_string(byteRate) + ", ﾚｰﾄ × ﾌﾞﾛｯｸ " + std::to_string(expected);
}

std::string chunkPastEndText(const std::string& idText, uint64_t size, uint64_t left) {
  return idText + " ﾁｬﾝｸ " + byteCountText(size) + ", ﾌｧｲﾙの残り " + byteCountText(left);
}

std::string ds64PastEndText(uint64_t dataBytes, uint64_t left) {
  return "ds64 のﾃﾞｰﾀ " + byteCountText(dataBytes) + ", ﾌｧｲﾙの残り " + byteCountText(left);
}

std::string subFormatText(const uint8_t* guid) {
  // The GUID as it is usually written; hex digits only, so nothing of the file is shown as text.
  char text[40];
  // The first three groups are stored little-endian, so their bytes are printed in reverse; the
  // last eight go in stored order. Stored 01 00 00 00 at the front prints as 00000001. The result
  // is 32 digits, 4 hyphens and a terminator, 37 of the 40 bytes. Sixteen bytes must be readable
  // at guid.
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", guid[3],
                guid[2], guid[1], guid[0], guid[5], guid[4], guid[7], guid[6], guid[8], guid[9], guid[10], guid[11],
                guid[12], guid[13], guid[14], guid[15]);
  return std::string("ｻﾌﾞﾌｫｰﾏｯﾄ {") + text + "}";
}

std::string validBitsText(uint32_t validBits, uint32_t bits) {
  return "有効ﾋﾞｯﾄ " + std::to_string(validBits) + ", ｻﾝﾌﾟﾙ " + std::to_string(bits) + " ﾋﾞｯﾄ";
}

std::string streamFormatText(uint32_t rate, uint32_t channels) {
  return std::to_string(rate) + " Hz, " + channelCountText(channels);
}

std::string fileShrankText() { return "読み込み中にﾌｧｲﾙが短くなりました"; }

std::string kindLimitText(const char* kind, KindLimit limit) {
  const char* holds = "";
  // Most cases only pick the phrase for the frame at the end. The last two return a sentence of
  // their own, because they name no property that the kind could hold.
  switch (limit) {
    case KindLimit::kIntegersTo24Bits: holds = "8, 16, 24 ﾋﾞｯﾄの整数ｻﾝﾌﾟﾙだけ"; break;
    case KindLimit::kNo64BitIntegers: holds = "32 ﾋﾞｯﾄまでの整数ｻﾝﾌﾟﾙと浮動小数点ｻﾝﾌﾟﾙ"; break;
    case KindLimit::kRatesTo200kHz: holds = "200000 Hz までのｻﾝﾌﾟﾙﾚｰﾄ"; break;
    case KindLimit::kOpusRates: holds = "8000, 12000, 16000, 24000, 48000 Hz のｻﾝﾌﾟﾙﾚｰﾄだけ"; break;
    case KindLimit::kMp3Rates: holds = "8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000 Hz のｻﾝﾌﾟﾙﾚｰﾄだけ"; break;
    case KindLimit::kTwoChannels: holds = "2 ﾁｬﾝﾈﾙまで"; break;
    case KindLimit::kFourGibibytes: holds = "4 GiB までの音声"; break;
    case KindLimit::kRefusedByLibrary: return std::string(kind) + " の書き出しがこの音声を受け付けません";
    case KindLimit::kNotWritten: return std::string(kind) + " の形式では保存できません";
  }
  // Each phrase has to read well directly before です: "MP3" with kTwoChannels gives "MP3 が保てるのは 2
  // ﾁｬﾝﾈﾙまでです". kind must not be null, as a std::string is built from it.
  return std::string(kind) + " が保てるのは " + holds + "です";
}

// The names go in exactly as the caller joined them, separators included.
std::string kindsThatWorkText(const std::string& kinds) { return kinds + " なら保存できます"; }
std::string serverDroppedText(uint64_t lostMs) {
  return "ｻｳﾝﾄﾞｻｰﾊﾞｰから音が届かず、録音の一部が失われました (" + std::to_string(lostMs) + " ﾐﾘ秒)";
}

std::string streamLostUntilTheServerIsBackText(bool recording) {
  // Both continuations open with the full stop that the code's text leaves out, and end without
  // one themselves.
  return std::string(deviceErrorText(DeviceError::kStreamLost)) +
         (recording ? "。録音は止まっています (ここまでの録音は残っています)。ｻｳﾝﾄﾞｻｰﾊﾞｰが戻れば、録音はそこから続きます"
                    : "。再生は止まっています。ｻｳﾝﾄﾞｻｰﾊﾞｰが戻れば、再生はそこから続きます");
}

std::string deviceMovedText(bool recording, const std::string& device, bool monitor) {
  // Playback returns here, so monitor matters only for a recording.
  if (!recording) return "再生の出力が「" + device + "」に変わりました";
  std::string text = "録音の入力が「" + device + "」に変わりました";
  // Starts with a full stop to close the sentence before it, and leaves the end open for the
  // display to close.
  if (monitor) text += "。これはｽﾋﾟｰｶｰから出る音で、ﾏｲｸの音ではありません。ｻｳﾝﾄﾞの設定で入力を確かめてください";
  return text;
}

std::string fileShrankUnderUsText(const std::string& name) {
  return "開いているﾌｧｲﾙ「" + name + "」がほかのﾌﾟﾛｸﾞﾗﾑによって短くされました。なくなった部分は無音になります";
}
