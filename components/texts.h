#pragma once
// Every sentence the class library says to the user, in one place: what its components raise when
// the program gives them a value they cannot take. Half-width katakana for loan words, no full stop
// (the error display adds it). A text is named for what it says; none is written twice. Window
// thread only.
#include <string>

// How the bars' refusals name them.
inline constexpr char kTrackBarName[] = "ﾄﾗｯｸﾊﾞｰ";
inline constexpr char kScrollBarName[] = "ｽｸﾛｰﾙﾊﾞｰ";

// "ﾄﾗｯｸﾊﾞｰの Min (5) が Max (3) を超えています"
std::string minAboveMaxText(const std::string& barName, int min, int max);
// "ﾄﾗｯｸﾊﾞｰの Max (3) が Min (5) を下回っています"
std::string maxBelowMinText(const std::string& barName, int max, int min);
// "ﾗｼﾞｵｸﾞﾙｰﾌﾟの ItemIndex (3) が項目の範囲 (-1 ～ 1) の外です"
std::string itemIndexOutOfRangeText(int index, int lastIndex);

inline constexpr char kNegativeTimerIntervalText[] = "ﾀｲﾏｰの間隔に負の値は指定できません";
inline constexpr char kNoTimerText[] = "ﾀｲﾏｰを取得できません";

// The desktop notification of audio kept unsaved: its summary, or the one for a recording an
// earlier run left behind and this one made playable; the body with %1 the file's name and %2 its
// folder.
inline constexpr char kKeptAudioSummary[] = "保存していない録音を残しました";
inline constexpr char kRecoveredAudioSummary[] = "前回の録音を取り戻しました";
inline constexpr char kKeptAudioBody[] = "「%1」として %2 にあります。ファイルを開くで開いて、保存してください。";

// The box a save that takes longer than a second shows, and its button.
inline constexpr char kSaveProgressLabel[] = "保存しています…";
inline constexpr char kSaveProgressCancel[] = "ｷｬﾝｾﾙ";
