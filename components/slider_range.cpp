/*
 * Tests a new bound against the opposite one before Qt sees it, as QAbstractSlider would drag the
 * other bound along rather than refuse.
 */
#include "components/slider_range.h"

#include "media/exception.h"

void setSliderMin(QAbstractSlider& bar, const QString& barName, int min) {
  // Equal bounds pass: with Max 3, Min 3 is set and 5 raises.
  if (min > bar.maximum())
    throw Exception(QStringLiteral("%1の Min (%2) が Max (%3) を超えています")
                        .arg(barName).arg(min).arg(bar.maximum()).toStdString());
  bar.setMinimum(min);
}

void setSliderMax(QAbstractSlider& bar, const QString& barName, int max) {
  if (max < bar.minimum())
    throw Exception(QStringLiteral("%1の Max (%2) が Min (%3) を下回っています")
                        .arg(barName).arg(max).arg(bar.minimum()).toStdString());
  bar.setMaximum(max);
}
