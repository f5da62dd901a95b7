/*
 * Builds each text anew on every call, so there is no shared state and no order of calls to keep.
 * Text that is raised as an error or written to standard error is a UTF-8 std::string; text for
 * boxes, dialogs and notifications is a QString.
 */
#include "recorder/texts.h"

#include "recorder/template_file.h"

std::string templateRefusedText() { return std::string("ﾃﾝﾌﾟﾚｰﾄには保存できません: ") + kTemplateFileName; }

QString betaSelectionText() { return QStringLiteral("ベータ版では選択できません"); }

QString betaSelectionCaption() { return QStringLiteral("エラー"); }

// Every kind libsndfile reads, by the extensions it is known under.
QString openFileFilter() {
  // Names and patterns alternate between bars. Adjacent literals join with nothing between them,
  // so each pair but the last must bring its own closing bar.
  return QStringLiteral(
      "ＷＡＶＥファイル|*.wav|"
      "オーディオファイル|*.wav;*.flac;*.ogg;*.oga;*.opus;*.mp3;*.mp2;*.aif;*.aiff;*.aifc;*.au;*.snd;*.caf;*.w64;"
      "*.rf64;*.bwf;*.voc;*.sph;*.nist;*.sf;*.ircam;*.iff;*.8svx;*.paf;*.xi;*.sd2;*.htk;*.pvf;*.mat;*.wve;*.avr;*.sds|"
      "すべてのファイル|*");
}

// The kinds a save writes, each by the extension that chooses it; a name with none is a wave file.
QString saveFileFilter() {
  return QStringLiteral(
      "ＷＡＶＥファイル|*.wav|FLAC|*.flac|Ogg Vorbis|*.ogg;*.oga|Opus|*.opus|MP3|*.mp3|AIFF|*.aif;*.aiff|AU|*.au|"
      "CAF|*.caf|W64|*.w64|すべてのファイル|*");
}

std::string nothingToOpenInDropText() { return "ドロップされたものに開けるファイルがありません"; }

QString rateBarAccessibleName(const QString& rateText) { return QStringLiteral("サンプリング周波数 %1").arg(rateText); }

QString silentRecordingSummary() { return QStringLiteral("録音に音が入っていません"); }

QString silentRecordingBody(const QString& source) {
  // Both bodies end with this advice.
  const QString check = QStringLiteral("マイクの接続と音量、入力の選択を確かめてください。");
  // With no name, the sentence leaves the brackets out instead of showing 「」.
  if (source.isEmpty()) return QStringLiteral("マイクからの音は無音でした。") + check;
  return QStringLiteral("マイク「%1」からの音は無音でした。").arg(source) + check;
}
std::string nulInFileNameText() { return "ﾌｧｲﾙ名に使えない文字 (NUL) が入っているため、そのﾌｧｲﾙは開けず保存もできません"; }

QString replaceUnshownNameText(const QString& shownName) {
  return QStringLiteral("%1 は既にあります。置き換えますか？").arg(shownName);
}

// Replacing is index 0 and cancelling index 1; code that tells the answers apart by index relies
// on this order.
QStringList replaceUnshownNameChoices() { return {QStringLiteral("置き換える"), QStringLiteral("ｷｬﾝｾﾙ")}; }
