/*
 * Joins fixed wording and decimal numbers into the refusals; the callers do the range checks.
 */
#include "components/texts.h"

std::string minAboveMaxText(const std::string& barName, int min, int max) {
  return barName + "の Min (" + std::to_string(min) + ") が Max (" + std::to_string(max) + ") を超えています";
}

// The refused value comes first, so max and min trade places against minAboveMaxText.
std::string maxBelowMinText(const std::string& barName, int max, int min) {
  return barName + "の Max (" + std::to_string(max) + ") が Min (" + std::to_string(min) + ") を下回っています";
}

std::string itemIndexOutOfRangeText(int index, int lastIndex) {
  return "ﾗｼﾞｵｸﾞﾙｰﾌﾟの ItemIndex (" + std::to_string(index) + ") が項目の範囲 (-1 ～ " +
         std::to_string(lastIndex) + ") の外です";
}
