#include "recorder/texts.h"

#include "recorder/template_file.h"

std::string templateRefusedText() { return std::string("ﾃﾝﾌﾟﾚｰﾄには保存できません: ") + kTemplateFileName; }

QString betaSelectionText() { return QStringLiteral("ベータ版では選択できません"); }

QString betaSelectionCaption() { return QStringLiteral("エラー"); }

QString openFileFilter() { return QStringLiteral("ＷＡＶＥファイル|*.wav|すべてのファイル|*"); }

std::string nothingToOpenInDropText() { return "ドロップされたものに開けるファイルがありません"; }

QString rateBarAccessibleName(const QString& rateText) { return QStringLiteral("サンプリング周波数 %1").arg(rateText); }
