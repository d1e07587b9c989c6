#pragma once
// The map of one list's points: China and its provinces from the committed outline data, the
// points in Web Mercator, zoom (wheel, box, keys), pan (drag, keys), fit, hover and click. No
// tiles and no network. When many points show, they are written straight into the frame's
// pixels, one stamp for each screen pixel a point falls on, so a million draw in milliseconds;
// the same pass remembers which point owns each pixel, which is what hover and click look up.

#include <QImage>
#include <QPointF>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <vector>

class QPainter;

namespace tessary::app {

class MapPoints;

class MapView : public QWidget {
  Q_OBJECT

 public:
  explicit MapView(MapPoints& points, QWidget* parent = nullptr);

  // The view: the world point (Web Mercator units) at the widget's centre, and pixels per unit.
  QPointF centre() const { return centre_; }
  double scale() const { return scale_; }
  void setView(QPointF centre, double scale);
  QPointF toScreen(QPointF world) const;
  QPointF toWorld(QPointF screen) const;

  // Fits the view to the points and keeps fitting while points arrive, until the user moves
  // the map; China when there are none.
  void fitToPoints();
  void showChina();
  void zoomAt(QPointF screen, double factor);
  // With box zoom on, a left drag draws a box to zoom into instead of moving the map (a right
  // drag or a drag with Shift always does).
  void setBoxZoom(bool on) { boxZoom_ = on; }

  // Rows of the list that are selected: their points are drawn highlighted.
  void setHighlightedRows(std::vector<int> rows);
  const std::vector<int>& highlightedRows() const { return highlighted_; }
  // The point drawn under pos, or within a few pixels of it.
  std::optional<std::size_t> pointAt(QPoint pos);
  // Where the inset of the South China Sea islands is drawn: the lower right corner while the
  // view shows the whole of China without them; empty otherwise.
  QRectF insetBox() const;
  // The map as it shows, highlights included.
  QImage image();
  // Draws the frame now rather than when it is next shown (the benchmark times it).
  void render();

 signals:
  void pointClicked(int row);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  static constexpr double kMaxScale = 16777216;  // about 2.4 m a pixel at the equator
  void fit(QRectF world, double atMost = kMaxScale);
  void userMoved();
  void pointsChanged();
  void drawChina(QPainter& painter);
  void drawGraticule(QPainter& painter, bool labels);  // the lines under China, the labels over all
  void drawPoints();
  void drawLegend(QPainter& painter);
  void drawScale(QPainter& painter);
  void drawInset(QPainter& painter);
  void paintOverlay(QPainter& painter);

  MapPoints& points_;
  QPointF centre_;
  double scale_ = 1;
  bool following_ = true;
  bool boxZoom_ = false;

  QImage frame_;
  bool stale_ = true;
  // For each pixel and layer (conversion pages: inputs, then converted points): the point
  // drawn there plus one; 0 for none.
  std::vector<std::uint32_t> owner_;
  std::vector<int> highlighted_;
  std::optional<std::size_t> hover_;
  QTimer refresh_;  // gathers the changes of a run into a few frames a second

  QPoint pressAt_;
  QPointF pressCentre_;
  enum class Drag { None, Pan, Box } drag_ = Drag::None;
  QPoint dragAt_;
};

}  // namespace tessary::app
