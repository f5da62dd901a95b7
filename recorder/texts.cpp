#include "recorder/texts.h"

#include "recorder/template_file.h"

std::string templateRefusedText() { return std::string("ﾃﾝﾌﾟﾚｰﾄには保存できません: ") + kTemplateFileName; }

QString betaSelectionText() { return QStringLiteral("ベータ版では選択できません"); }

QString betaSelectionCaption() { return QStringLiteral("エラー"); }

QString openFileFilter() { return QStringLiteral("ＷＡＶＥファイル|*.wav|すべてのファイル|*"); }

std::string nothingToOpenInDropText() { return "ドロップされたものに開けるファイルがありません"; }

std::string nulInFileNameText() { return "ﾌｧｲﾙ名に使えない文字 (NUL) が入っているため、そのﾌｧｲﾙは開けず保存もできません"; }

QString replaceUnshownNameText(const QString& shownName) {
  return QStringLiteral("%1 は既にあります。置き換えますか？").arg(shownName);
}

QStringList replaceUnshownNameChoices() { return {QStringLiteral("置き換える"), QStringLiteral("ｷｬﾝｾﾙ")}; }
