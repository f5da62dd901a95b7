#include "recorder/texts.h"

#include "recorder/template_file.h"

std::string templateRefusedText() { return std::string("ﾃﾝﾌﾟﾚｰﾄには保存できません: ") + kTemplateFileName; }

QString betaSelectionText() { return QStringLiteral("ベータ版では選択できません"); }

QString betaSelectionCaption() { return QStringLiteral("エラー"); }

QString openFileFilter() { return QStringLiteral("ＷＡＶＥファイル|*.wav|すべてのファイル|*"); }

std::string nothingToOpenInDropText() { return "ドロップされたものに開けるファイルがありません"; }

QString rateBarAccessibleName(const QString& rateText) { return QStringLiteral("サンプリング周波数 %1").arg(rateText); }

QString silentRecordingSummary() { return QStringLiteral("録音に音が入っていません"); }

QString silentRecordingBody(const QString& source) {
  const QString check = QStringLiteral("マイクの接続と音量、入力の選択を確かめてください。");
  if (source.isEmpty()) return QStringLiteral("マイクからの音は無音でした。") + check;
  return QStringLiteral("マイク「%1」からの音は無音でした。").arg(source) + check;
}
