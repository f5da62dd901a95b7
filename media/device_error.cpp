/*
 * Turns a DeviceError into a fixed Japanese message with one switch over string literals. The
 * literals live as long as the program, so callers never free the result, and no call allocates. A
 * code that matches no case leaves the switch and gets the text of kUnknown, so the result is
 * never null.
 */
#include "media/device_error.h"

// Each text names the cause in the words of the device's own messages: half-width katakana for
// loan words, no full stop (the error display adds it). Where the user can do something about it
// (the sound server, the microphone, the speaker), a second sentence says what; the technical
// detail (backend, call, code) goes to standard error, never into the text (error_log.h).
const char* deviceErrorText(DeviceError code) {
  switch (code) {
    case DeviceError::kNone: return "ｴﾗｰはありません";
    case DeviceError::kNotOpen: return "MCI ﾃﾞﾊﾞｲｽがありません";
    // This case must stay: the fallback at the end calls the function again with kUnknown, and
    // without a match here that call would repeat without end.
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
    case DeviceError::kCompressedFormat: return "圧縮されたｵｰﾃﾞｨｵ形式には対応していません";
    case DeviceError::kFloatFormat: return "浮動小数点のｵｰﾃﾞｨｵ形式には対応していません";
    case DeviceError::kZeroChannels: return "ﾁｬﾝﾈﾙ数が 0 です";
    case DeviceError::kZeroRate: return "ｻﾝﾌﾟﾘﾝｸﾞﾚｰﾄが 0 です";
    case DeviceError::kUnsupportedRate: return "このｻﾝﾌﾟﾘﾝｸﾞﾚｰﾄには対応していません";
    case DeviceError::kTooManyChannels: return "ﾓﾉﾗﾙとｽﾃﾚｵ以外のﾁｬﾝﾈﾙ数には対応していません";
    case DeviceError::kUnsupportedBits: return "8 ﾋﾞｯﾄと 16 ﾋﾞｯﾄ以外のｻﾝﾌﾟﾙには対応していません";
    case DeviceError::kInconsistentFormat: return "ﾌｫｰﾏｯﾄ情報のﾌﾞﾛｯｸｻｲｽﾞが矛盾しています";

    // CubebBackend returns this when cubeb_init fails, and also when a stream cannot be opened on
    // a backend whose id does not start with "pulse".
    case DeviceError::kNoSoundServer:
      return "ｻｳﾝﾄﾞｻｰﾊﾞｰに接続できません。ｻｳﾝﾄﾞｻｰﾊﾞｰ (PipeWire か PulseAudio) を起動してください";
    // This comes from two places in CubebBackend: no enabled input device in the list, or
    // CUBEB_ERROR_DEVICE_UNAVAILABLE from opening the stream. The advice therefore covers both the
    // plug and the sound settings.
    case DeviceError::kNoInputDevice:
      return "録音ﾃﾞﾊﾞｲｽがありません。ﾏｲｸがつながっていて、ｻｳﾝﾄﾞの設定で入力に選ばれているか確かめてください";
    case DeviceError::kNoOutputDevice:
      return "再生ﾃﾞﾊﾞｲｽがありません。ｽﾋﾟｰｶｰかﾍｯﾄﾞﾎﾝがつながっていて、ｻｳﾝﾄﾞの設定で出力に選ばれているか確かめてください";
    case DeviceError::kStreamRefused:
      return "ｻｳﾝﾄﾞﾃﾞﾊﾞｲｽがｽﾄﾘｰﾑを開けませんでした。ｻｳﾝﾄﾞの設定でﾏｲｸとｽﾋﾟｰｶｰを確かめて、もう一度お試しください";
    case DeviceError::kStreamLost: return "ｻｳﾝﾄﾞﾃﾞﾊﾞｲｽとの接続が切れました";
    case DeviceError::kCaptureOverrun: return "録音が追いつかず、音の一部が失われました";
    case DeviceError::kNothingToResume: return "再開する操作がありません";

    case DeviceError::kSaveNoName: return "保存するﾌｧｲﾙ名がありません";
    case DeviceError::kSaveFolderMissing: return "保存先のﾌｫﾙﾀﾞがありません";
    case DeviceError::kSaveNoPermission: return "保存先に書き込む権限がありません";
    case DeviceError::kSaveReadOnly: return "保存先は読み取り専用です";
    // Unlike kIsDirectory, where the path to open is itself a folder, here a folder already holds
    // the name wanted for the new file.
    case DeviceError::kSaveIsDirectory: return "同じ名前のﾌｫﾙﾀﾞがあるため保存できません";
    case DeviceError::kSaveDiskFull: return "ﾃﾞｨｽｸの空きが足りないため保存できません";
    case DeviceError::kSaveUnsupportedPlace: return "この場所にはﾌｧｲﾙを保存できません";
    case DeviceError::kSaveTooLarge: return "録音が長すぎて 1 つの WAVE ﾌｧｲﾙに保存できません";
    case DeviceError::kSaveFailed: return "ﾌｧｲﾙを保存できません";
  }
  // Also reached by a number cast to DeviceError that is no enumerator, such as -1. The second
  // call returns from its own case, so the recursion is one level deep.
  return deviceErrorText(DeviceError::kUnknown);
}
