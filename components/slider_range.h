#pragma once
// The range rule that the track bar and the scroll bar share: Min may not pass Max, and the text of
// the refusal names the bar and both values. Window thread only.
#include <QAbstractSlider>
#include <QString>

// Raise Exception instead of an empty range; otherwise set it (Qt moves the position into it).
void setSliderMin(QAbstractSlider& bar, const QString& barName, int min);
void setSliderMax(QAbstractSlider& bar, const QString& barName, int max);
