#pragma once
// The "地图预览" window of a page: the page's list as points on a map of China, offline. A row
// selected in the list highlights its points; a point clicked selects its row. Points outside
// China are counted and listed. The map can be saved as a PNG image.

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "widgets/Page.h"
#include "geo/CellCoordinates.h"

class QLabel;
class QListWidget;
class QPushButton;
class QTableView;

namespace tessary::app {

class MapPoints;
class MapView;
class ResultModel;

class MapWindow : public QWidget {
  Q_OBJECT

 public:
  // sourceCells: see MapPoints. The window follows the list and the view's selection; its title
  // names the page.
  MapWindow(ResultModel& list, QTableView& listView, Page page, const QString& pageCaption,
            std::function<std::optional<CellCoordinates>()> sourceCells, QWidget* parent);
  ~MapWindow() override;

  MapView* view() const { return view_; }
  MapPoints* points() const { return points_; }

  // Sizes and places the window within `area` (a screen's available area, frame included): its
  // own size where that fits, else as much as fits, so that its foot, the scale and the
  // 南海诸岛 inset stay on the screen.
  void fitInto(QRect area);

  // The map as shown, to a PNG file; false with a message for a "提示" box.
  bool saveImage(const QString& path, QString& error);

  static QString outsideText(std::size_t count);  // "n个点不在中国境内"

 private:
  void saveAsked();
  void showCounts();
  void selectRow(int row);
  void selectionChanged();

  ResultModel& list_;
  QTableView& listView_;
  MapPoints* points_;
  MapView* view_;
  QLabel* counts_;
  QPushButton* outside_;
  QListWidget* outsideList_;
};

}  // namespace tessary::app
