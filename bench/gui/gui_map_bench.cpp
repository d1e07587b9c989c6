// The map window over 10,000, 100,000 and 1,000,000 collected places (offscreen, 960 x 680):
//   - first frame: from opening the window to its first frame (China and the points read in
//     the first slice), and until every point shows;
//   - frame time of 60 pans (a drag round a circle, 21 pixels a frame) and 60 zoom steps (the
//     wheel, in then out), median and worst, at the fit to all points;
//   - the same pans zoomed in on one city, where most points lie outside the frame;
//   - the memory the map adds to the list's for 1,000,000 points.
// Usage: gui_map_bench   (runs offscreen unless QT_QPA_PLATFORM says otherwise)

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "widgets/ResultModel.h"
#include "app/Startup.h"
#include "app/map/MapDemo.h"
#include "app/map/MapPoints.h"
#include "app/map/MapView.h"
#include "app/map/MapWindow.h"
#include "collect/PlaceRecord.h"

using namespace tessary;
using namespace tessary::app;

namespace {

// Bytes the allocator has handed out and not taken back: memory freed by one step and taken
// by the next does not hide the second step's share, as it would in the resident size.
double heapMb() {
  return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

struct Frames {
  double median = 0, worst = 0;
};

Frames summary(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms.back()};
}

// Each step moves the view, then draws the frame as a paint does.
template <class Step>
Frames time(MapView& view, int frames, Step step) {
  std::vector<double> ms;
  QElapsedTimer clock;
  for (int i = 0; i < frames; ++i) {
    step(i);
    clock.start();
    view.render();
    ms.push_back(clock.nsecsElapsed() / 1e6);
  }
  return summary(ms);
}

void measure(int count) {
  std::vector<ResultModel::Column> columns;
  for (const char* title : kPlaceColumns) columns.push_back({QString::fromUtf8(title), 100});
  ResultModel list(columns);
  list.postRows(demoRows(Page::CollectPlaces, count));
  list.flushPosted();
  QTableView listView;
  listView.setModel(&list);
  const double listed = heapMb();

  // As the window opens: made, its first slice of rows read, its first frame drawn; then the
  // event loop reads the rest.
  QElapsedTimer clock;
  clock.start();
  auto* map = new MapWindow(list, listView, Page::CollectPlaces, QStringLiteral("地图坐标拾取"),
                            [] { return std::nullopt; }, nullptr);
  map->show();
  QApplication::processEvents();
  map->view()->render();
  const double firstFrame = clock.nsecsElapsed() / 1e6;
  while (map->points()->reading()) QApplication::processEvents();
  map->view()->fitToPoints();
  map->view()->render();
  const double allShown = clock.nsecsElapsed() / 1e6;
  const double mapped = heapMb();

  MapView& view = *map->view();
  const QPointF fitCentre = view.centre();
  const double fitScale = view.scale();
  const QPointF middle(view.width() / 2.0, view.height() / 2.0);
  // A drag round a circle of 200 pixels, 21 pixels a frame.
  auto pan = [&, start = QPointF()](int i) mutable {
    if (i == 0) start = view.centre();
    const double a = i * 0.105;
    view.setView(start + QPointF(200 * std::cos(a), 200 * std::sin(a)) / view.scale(), view.scale());
  };
  const Frames panned = time(view, 60, pan);
  const Frames zoomed = time(view, 60, [&](int i) { view.zoomAt(middle, i < 30 ? 1.19 : 1 / 1.19); });
  view.setView(mercator({121.47, 31.23}), fitScale * 64);  // Shanghai
  const Frames city = time(view, 60, pan);
  view.setView(fitCentre, fitScale);

  std::printf(
      "%9d points: first frame %7.1f ms, all shown %7.1f ms | pan %5.1f / %5.1f ms | zoom %5.1f / %5.1f ms"
      " | pan in one city %5.1f / %5.1f ms (median / worst)\n",
      count, firstFrame, allShown, panned.median, panned.worst, zoomed.median, zoomed.worst, city.median, city.worst);
  if (count >= 1'000'000)
    std::printf("%9d points: the map adds %.1f MB of memory to the list's %.1f MB (%zu points placed)\n", count,
                mapped - listed, listed, map->points()->placedCount());
  delete map;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  prepareApplication(app);
  for (int count : {10'000, 100'000, 1'000'000}) measure(count);
  return 0;
}
