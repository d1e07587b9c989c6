#pragma once
// Draws every window and page into PNG files for review (works offscreen).

#include <QString>
#include <QStringList>

namespace tessary::app {

// Writes main-page0.png ... main-page3.png, map-page0.png ... map-page3.png (each page's map
// over made-up rows), trade-picker.png, city-picker.png and amap-city-picker.png (each also
// opened) into dir; returns the files written.
QStringList renderWindows(const QString& dir);
inline constexpr int kRenderedFiles = 14;

}  // namespace tessary::app
