#pragma once
// Draws every window and page into PNG files for review (works offscreen).

#include <QString>
#include <QStringList>

namespace tessary::app {

struct Rendered {
  QStringList written;  // the files written
  int failed = 0;       // pictures drawn that could not be written
};

// Writes main-page0.png ... main-page3.png, map-page0.png ... map-page3.png (each page's map
// over made-up rows) and map-china.png, trade-picker.png, city-picker.png and
// amap-city-picker.png (each also opened), and the window on small screens, into dir.
Rendered renderWindows(const QString& dir);

}  // namespace tessary::app
