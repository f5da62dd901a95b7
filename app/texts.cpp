/*
 * Builds the Japanese sentences for the command line's answers and refusals, the display errors
 * and the start files. Apart from helpText, they come back without a line end, which the code that
 * prints them supplies. The format texts serve as the reason inside badOptionValueText.
 */
#include "app/texts.h"

// The ranges are written out here, while formatRateText and formatChannelsText receive theirs as
// arguments, so a changed limit has to be edited here by hand.
std::string helpText() {
  return "使い方: ternwick [オプション] [ファイル]\n"
         "マイクから WAVE ファイルに録音し、再生して保存する録音ソフトです。\n"
         "ファイルを指定すると、テンプレートの代わりにその WAVE ファイルを開きます。\n"
         "\n"
         "  --format 周波数,ビット数,チャンネル数\n"
         "               テンプレートの代わりに、その形式の空の録音で始めます\n"
         "               (例: CD の音質は 44100,16,2、より良い音質は 48000,24,2 や 96000,24,2)\n"
         "               ビット数は 8, 16, 24, 32 (整数) か 32f, 64f (浮動小数点)、\n"
         "               周波数は 1000 ～ 384000、チャンネル数は 1 ～ 8 です\n"
         "  -h, --help   この説明を表示して終了します\n"
         "  --version    バージョンを表示して終了します\n"
         "  --           これより後ろはすべてファイル名として扱います\n"
         "\n"
         "保存していない録音は、作業フォルダーの「未保存」に残ります。\n";
}

std::string unknownOptionText(const std::string& option) {
  return "知らないオプションです: " + option + " (ternwick --help で使い方を表示します)";
}

// Puts "。" after the reason, so the reason texts end without one. "--format 96000,20,2" comes out
// with the 「20」 sentence of formatBitsText in the brackets.
std::string badOptionValueText(const std::string& option, const std::string& reason) {
  return "オプションの値が正しくありません: " + option + " (" + reason + "。ternwick --help で使い方を表示します)";
}

std::string noDisplayNamedText() {
  return "ウィンドウを表示する画面がありません (DISPLAY も WAYLAND_DISPLAY も設定されていません)";
}

std::string displayUnreachableText() { return "ウィンドウを表示する画面に接続できません"; }

std::string onlyFirstFileOpensText() { return "開くのは最初のファイルだけです"; }

std::string formatShapeText() { return "周波数,ビット数,チャンネル数 の三つをコンマで区切って指定します (例: 44100,16,2)"; }

std::string formatRateText(const std::string& rate, uint32_t minRate, uint32_t maxRate) {
  return "周波数「" + rate + "」は " + std::to_string(minRate) + " ～ " + std::to_string(maxRate) +
         " (Hz) の整数で指定します";
}

// Repeats the spellings in parseStartFormat's table; a new sample kind belongs in both.
std::string formatBitsText(const std::string& bits) {
  return "ビット数「" + bits + "」は 8, 16, 24, 32 (整数) か 32f, 64f (浮動小数点) で指定します";
}

std::string formatChannelsText(const std::string& channels, uint32_t maxChannels) {
  return "チャンネル数「" + channels + "」は 1 ～ " + std::to_string(maxChannels) + " の整数で指定します";
}

std::string formatWithFileText() { return "ファイルと一緒には指定できません"; }

std::string emptyStartFailedText() { return "指定された形式の空の録音を用意できません"; }
