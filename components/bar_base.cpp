/*
 * Checks each new limit against the opposite one before setting it, so a refusal changes nothing;
 * equal limits pass, giving a single-position range.
 */
#include "components/bar_base.h"

#include "components/texts.h"
#include "media/core/exception.h"

void setSliderMin(QAbstractSlider& bar, const std::string& barName, int min) {
  if (min > bar.maximum()) throw Exception(minAboveMaxText(barName, min, bar.maximum()));
  bar.setMinimum(min);
}

void setSliderMax(QAbstractSlider& bar, const std::string& barName, int max) {
  if (max < bar.minimum()) throw Exception(maxBelowMinText(barName, max, bar.minimum()));
  bar.setMaximum(max);
}
