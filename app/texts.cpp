#include "app/texts.h"

std::string helpText() {
  return "使い方: ternwick [オプション] [ファイル]\n"
         "マイクから WAVE ファイルに録音し、再生して保存する録音ソフトです。\n"
         "ファイルを指定すると、テンプレートの代わりにその WAVE ファイルを開きます。\n"
         "\n"
         "  -h, --help   この説明を表示して終了します\n"
         "  --version    バージョンを表示して終了します\n"
         "  --           これより後ろはすべてファイル名として扱います\n"
         "\n"
         "保存していない録音は、作業フォルダーの「未保存」に残ります。\n";
}

std::string unknownOptionText(const std::string& option) {
  return "知らないオプションです: " + option + " (ternwick --help で使い方を表示します)";
}

std::string noDisplayNamedText() {
  return "ウィンドウを表示する画面がありません (DISPLAY も WAYLAND_DISPLAY も設定されていません)";
}

std::string displayUnreachableText() { return "ウィンドウを表示する画面に接続できません"; }

std::string onlyFirstFileOpensText() { return "開くのは最初のファイルだけです"; }
