#include "app/map/MapView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "app/map/MapPoints.h"
#include "geo/ChinaOutline.h"
#include "geo/SouthChinaSea.h"

namespace tessary::app {
namespace {

constexpr double kMinScale = 160;                     // the whole world in 160 pixels
constexpr double kEarthCircumference = 40075016.686;  // metres, at the equator
constexpr int kFitMargin = 24;
// Below this many points in view each is drawn as a smooth disc; above, as a pixel stamp.
constexpr std::size_t kSmoothPoints = 5000;
constexpr int kPickRadius = 5;

const QColor kBackground(0xe9, 0xee, 0xf3);
const QColor kLand(0xfb, 0xfa, 0xf4);
const QColor kBorder(0x9a, 0xa4, 0xae);
const QColor kGraticule(0xd5, 0xdc, 0xe4);
const QColor kHighlight(0xff, 0x8c, 0x00);
const QColor kDashLine(0x6f, 0x93, 0xc0);

// Mainland China with Hainan: what "中国全图" shows.
constexpr LngLat kChinaNorthWest{73.4, 53.6};
constexpr LngLat kChinaSouthEast{135.1, 18.1};
// The South China Sea with its islands, down to Zengmu Ansha: what the inset shows.
constexpr LngLat kInsetNorthWest{106.0, 24.0};
constexpr LngLat kInsetSouthEast{123.0, 2.5};

struct WorldRing {
  std::vector<QPointF> points;
  QRectF bounds;
};

// The rings' shapes in screen pixels through `place`, vertices closer than a pixel to the last
// one kept left out: they add nothing at that scale.
template <typename Place>
std::vector<QPolygonF> screenShapes(const std::vector<WorldRing>& rings, const QRectF& view, const Place& place) {
  std::vector<QPolygonF> shapes;
  for (const WorldRing& ring : rings) {
    if (!ring.bounds.intersects(view)) continue;
    QPolygonF polygon;
    QPointF last(1e300, 1e300);
    for (const QPointF& p : ring.points) {
      const QPointF s = place(p);
      if (std::fabs(s.x() - last.x()) + std::fabs(s.y() - last.y()) < 1.0) continue;
      polygon << s;
      last = s;
    }
    if (polygon.size() >= 3) shapes.push_back(std::move(polygon));
  }
  return shapes;
}

// The packed rings in world units.
void addWorldRings(const std::int32_t* packed, std::size_t size, std::vector<WorldRing>& out) {
  for (const Ring& ring : unpackRings(packed, size)) {
    WorldRing& r = out.emplace_back();
    r.points.reserve(ring.size());
    for (const LngLat& p : ring) r.points.push_back(mercator(p));
    auto [west, east] =
        std::minmax_element(r.points.begin(), r.points.end(), [](QPointF a, QPointF b) { return a.x() < b.x(); });
    auto [north, south] =
        std::minmax_element(r.points.begin(), r.points.end(), [](QPointF a, QPointF b) { return a.y() < b.y(); });
    r.bounds = QRectF(QPointF(west->x(), north->y()), QPointF(east->x(), south->y()));
  }
}

// The province-level shapes in world units, made once.
const std::vector<WorldRing>& provinceRings() {
  static const std::vector<WorldRing> rings = [] {
    std::vector<WorldRing> out;
    for (std::size_t i = 0; i < kProvinceShapeCount; ++i)
      addWorldRings(kProvinceShapes[i].rings, kProvinceShapes[i].size, out);
    return out;
  }();
  return rings;
}

// The South China Sea islands and the ten dashes in world units, made once.
const std::vector<WorldRing>& islandRings() {
  static const std::vector<WorldRing> rings = [] {
    std::vector<WorldRing> out;
    for (std::size_t i = 0; i < kSouthChinaSeaIslandGroupCount; ++i)
      addWorldRings(kSouthChinaSeaIslands[i].islands, kSouthChinaSeaIslands[i].size, out);
    return out;
  }();
  return rings;
}
const std::vector<WorldRing>& dashLines() {
  static const std::vector<WorldRing> lines = [] {
    std::vector<WorldRing> out;
    addWorldRings(kTenDashLine, kTenDashLineSize, out);
    return out;
  }();
  return lines;
}

// The islands and the ten-dash line through `place`. Most islands are far smaller than a pixel
// (and the banks have no shore at all): each is drawn at least as a small filled mark.
template <typename Place>
void drawSouthChinaSea(QPainter& painter, const QRectF& view, const Place& place) {
  // A bank's bounds are a point, which intersects nothing: bounds count with a hair around them.
  auto inView = [&](const QRectF& bounds) { return bounds.adjusted(-1e-9, -1e-9, 1e-9, 1e-9).intersects(view); };
  painter.save();
  painter.setPen(QPen(kDashLine, 1.6, Qt::SolidLine, Qt::FlatCap));
  for (const WorldRing& dash : dashLines())
    if (inView(dash.bounds)) painter.drawLine(place(dash.points.front()), place(dash.points.back()));
  painter.setPen(QPen(kBorder, 0));
  painter.setBrush(kBorder);
  for (const WorldRing& island : islandRings()) {
    if (!inView(island.bounds)) continue;
    const QRectF box(place(island.bounds.topLeft()), place(island.bounds.bottomRight()));
    if (box.width() < 2 && box.height() < 2) {
      painter.drawEllipse(box.center(), 1.0, 1.0);
      continue;
    }
    QPolygonF shape;
    for (const QPointF& p : island.points) shape << place(p);
    painter.setBrush(kLand);
    painter.drawPolygon(shape);
    painter.setBrush(kBorder);
  }
  painter.restore();
}

// 1, 2 or 5 times a power of ten: the largest not above `atMost`, the smallest not below `atLeast`.
double roundStepBelow(double atMost) {
  const double power = std::pow(10, std::floor(std::log10(atMost)));
  for (double f : {5.0, 2.0, 1.0})
    if (f * power <= atMost) return f * power;
  return power;
}
double roundStepAbove(double atLeast) {
  const double power = std::pow(10, std::floor(std::log10(atLeast)));
  for (double f : {1.0, 2.0, 5.0})
    if (f * power >= atLeast) return f * power;
  return 10 * power;
}

}  // namespace

MapView::MapView(MapPoints& points, QWidget* parent) : QWidget(parent), points_(points) {
  setObjectName(QStringLiteral("地图"));
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setMinimumSize(320, 240);
  setAttribute(Qt::WA_OpaquePaintEvent);
  refresh_.setSingleShot(true);
  refresh_.setInterval(100);
  connect(&refresh_, &QTimer::timeout, this, [this] {
    if (following_) {
      fitToPoints();
    } else {
      stale_ = true;
      update();
    }
  });
  connect(&points_, &MapPoints::changed, this, &MapView::pointsChanged);
  resize(800, 600);
  fitToPoints();
}

void MapView::setView(QPointF centre, double scale) {
  centre_ = centre;
  scale_ = std::clamp(scale, kMinScale, kMaxScale);
  stale_ = true;
  update();
}

QPointF MapView::toScreen(QPointF world) const {
  return (world - centre_) * scale_ + QPointF(width() / 2.0, height() / 2.0);
}

QPointF MapView::toWorld(QPointF screen) const {
  return (screen - QPointF(width() / 2.0, height() / 2.0)) / scale_ + centre_;
}

void MapView::fit(QRectF world, double atMost) {
  const double w = std::max(1.0, width() - 2.0 * kFitMargin);
  const double h = std::max(1.0, height() - 2.0 * kFitMargin);
  const double scale =
      std::min(world.width() > 0 ? w / world.width() : atMost, world.height() > 0 ? h / world.height() : atMost);
  setView(world.center(), std::min(scale, atMost));
}

void MapView::fitToPoints() {
  following_ = true;
  // A single point (or several on one spot) shows at the scale of a few streets.
  if (auto bounds = points_.bounds())
    fit(*bounds, kMaxScale / 16);
  else
    fit(QRectF(mercator(kChinaNorthWest), mercator(kChinaSouthEast)));
}

void MapView::showChina() {
  following_ = false;
  fit(QRectF(mercator(kChinaNorthWest), mercator(kChinaSouthEast)));
}

void MapView::zoomAt(QPointF screen, double factor) {
  following_ = false;
  const QPointF world = toWorld(screen);
  const double scale = std::clamp(scale_ * factor, kMinScale, kMaxScale);
  setView(world - (screen - QPointF(width() / 2.0, height() / 2.0)) / scale, scale);
}

void MapView::userMoved() {
  following_ = false;
  stale_ = true;
  update();
}

void MapView::pointsChanged() {
  // A run may change rows hundreds of times a second; the frame follows a few times a second.
  if (!refresh_.isActive()) refresh_.start();
}

void MapView::setHighlightedRows(std::vector<int> rows) {
  highlighted_ = std::move(rows);
  update();
}

// --- drawing ---

void MapView::render() {
  const QSize size = this->size();
  if (frame_.size() != size) frame_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
  frame_.fill(kBackground);
  {
    QPainter painter(&frame_);
    painter.setRenderHint(QPainter::Antialiasing);
    drawGraticule(painter, false);
    drawChina(painter);
  }
  drawPoints();
  {
    QPainter painter(&frame_);
    painter.setRenderHint(QPainter::Antialiasing);
    drawGraticule(painter, true);
    drawInset(painter);
    drawScale(painter);
    drawLegend(painter);
  }
  stale_ = false;
}

void MapView::drawGraticule(QPainter& painter, bool labels) {
  const LngLat topLeft = fromMercator(toWorld(QPointF(0, 0)));
  const LngLat bottomRight = fromMercator(toWorld(QPointF(width(), height())));
  // Lines at round degrees, at least 80 pixels apart.
  const double step = std::min(10.0, roundStepAbove(80 * 360.0 / scale_));
  const int decimals = std::max(0, static_cast<int>(-std::floor(std::log10(step))));
  QFont font = painter.font();
  font.setPixelSize(10);
  painter.setFont(font);
  painter.setPen(labels ? QPen(QColor(0x8a, 0x96, 0xa3)) : QPen(kGraticule, 1));
  auto degrees = [&](double d) { return QString::number(d, 'f', decimals) + QStringLiteral("°"); };
  // A label at the inset's edge would read as part of it: such labels are left out.
  const QRectF inset = labels ? insetBox().adjusted(-4, -4, 4, 4) : QRectF();
  const QFontMetricsF metrics(font);
  auto label = [&](QPointF at, const QString& text) {
    const QRectF box(at.x(), at.y() - metrics.ascent(), metrics.horizontalAdvance(text), metrics.height());
    if (!box.intersects(inset)) painter.drawText(at, text);
  };
  for (double lng = std::ceil(std::max(-180.0, topLeft.lng) / step) * step; lng <= std::min(180.0, bottomRight.lng);
       lng += step) {
    const double x = toScreen(mercator({lng, 0})).x();
    if (labels)
      label(QPointF(x + 3, 12), degrees(lng));
    else
      painter.drawLine(QPointF(x, 0), QPointF(x, height()));
  }
  for (double lat = std::ceil(bottomRight.lat / step) * step; lat <= topLeft.lat; lat += step) {
    const double y = toScreen(mercator({0, lat})).y();
    if (labels)
      label(QPointF(width() - 40, y - 3), degrees(lat));
    else
      painter.drawLine(QPointF(0, y), QPointF(width(), y));
  }
}

void MapView::drawChina(QPainter& painter) {
  const QRectF view(toWorld(QPointF(-4, -4)), toWorld(QPointF(width() + 4, height() + 4)));
  const std::vector<QPolygonF> shapes =
      screenShapes(provinceRings(), view, [this](QPointF p) { return toScreen(p); });
  // One pass with a hairline: a broad outline for the coast under the fills would look better
  // and cost ten times as long.
  painter.setPen(QPen(kBorder, 0));
  painter.setBrush(kLand);
  for (const QPolygonF& shape : shapes) painter.drawPolygon(shape);
  drawSouthChinaSea(painter, view, [this](QPointF p) { return toScreen(p); });
}

void MapView::drawPoints() {
  const int w = frame_.width(), h = frame_.height();
  const int layers = points_.perRow();
  owner_.assign(static_cast<std::size_t>(w) * h * layers, 0);
  const double ox = w / 2.0 - centre_.x() * scale_;
  const double oy = h / 2.0 - centre_.y() * scale_;
  const std::size_t n = points_.size();
  std::size_t shown = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!points_.placed(i)) continue;
    const double sx = points_.x(i) * scale_ + ox;
    const double sy = points_.y(i) * scale_ + oy;
    if (!(sx >= 0 && sx < w && sy >= 0 && sy < h)) continue;
    const int layer = layers == 2 && !points_.ring(i) ? 1 : 0;
    owner_[(static_cast<std::size_t>(layer) * h + static_cast<int>(sy)) * w + static_cast<int>(sx)] =
        static_cast<std::uint32_t>(i + 1);
    ++shown;
  }

  if (shown <= kSmoothPoints) {
    // Few points: discs with a white edge, rings for a conversion page's inputs, in list order.
    QPainter painter(&frame_);
    painter.setRenderHint(QPainter::Antialiasing);
    for (std::size_t i = 0; i < n; ++i) {
      if (!points_.placed(i)) continue;
      const double sx = points_.x(i) * scale_ + ox, sy = points_.y(i) * scale_ + oy;
      if (!(sx >= 0 && sx < w && sy >= 0 && sy < h)) continue;
      if (points_.ring(i)) {
        painter.setPen(QPen(points_.colour(i), 1.6));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QPointF(sx, sy), 5.5, 5.5);
      } else {
        painter.setPen(QPen(Qt::white, 1));
        painter.setBrush(points_.colour(i));
        painter.drawEllipse(QPointF(sx, sy), 3.5, 3.5);
      }
    }
    return;
  }

  // Many points: a stamp for each pixel taken, inputs' rings first, then the dots.
  auto* bits = reinterpret_cast<std::uint32_t*>(frame_.bits());
  const std::size_t stride = static_cast<std::size_t>(frame_.bytesPerLine()) / 4;
  auto put = [&](int x, int y, std::uint32_t argb) {
    if (x >= 0 && x < w && y >= 0 && y < h) bits[static_cast<std::size_t>(y) * stride + x] = argb;
  };
  for (int layer = 0; layer < layers; ++layer) {
    const bool rings = layers == 2 && layer == 0;
    const std::uint32_t* owners = owner_.data() + static_cast<std::size_t>(layer) * w * h;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const std::uint32_t owner = owners[static_cast<std::size_t>(y) * w + x];
        if (!owner) continue;
        const std::uint32_t argb = points_.colour(owner - 1).rgb();
        if (rings) {
          for (int d = -2; d <= 2; ++d) {
            put(x + d, y - 2, argb);
            put(x + d, y + 2, argb);
            put(x - 2, y + d, argb);
            put(x + 2, y + d, argb);
          }
        } else {
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) put(x + dx, y + dy, argb);
        }
      }
  }
}

void MapView::drawLegend(QPainter& painter) {
  const auto entries = points_.legend();
  if (entries.empty()) return;
  QFont font = painter.font();
  font.setPixelSize(12);
  painter.setFont(font);
  const QFontMetrics metrics(font);
  int textWidth = 0;
  for (const auto& e : entries) textWidth = std::max(textWidth, metrics.horizontalAdvance(e.text));
  const int line = 18;
  const QRect box(8, 8, textWidth + 36, static_cast<int>(entries.size()) * line + 8);
  painter.setPen(QPen(QColor(0, 0, 0, 40)));
  painter.setBrush(QColor(255, 255, 255, 225));
  painter.drawRoundedRect(box, 4, 4);
  int y = box.top() + 4;
  for (const auto& e : entries) {
    const QPointF mark(box.left() + 14, y + line / 2.0);
    if (e.ring) {
      painter.setPen(QPen(e.colour, 1.6));
      painter.setBrush(Qt::NoBrush);
      painter.drawEllipse(mark, 5.5, 5.5);
    } else {
      painter.setPen(QPen(Qt::white, 1));
      painter.setBrush(e.colour);
      painter.drawEllipse(mark, 4.5, 4.5);
    }
    painter.setPen(Qt::black);
    painter.drawText(QRect(box.left() + 26, y, textWidth + 8, line), Qt::AlignVCenter | Qt::AlignLeft, e.text);
    y += line;
  }
  // Points under the legend cannot be hovered or clicked.
  const QRect covered = box.intersected(frame_.rect());
  const int w = frame_.width(), h = frame_.height();
  for (int layer = 0; layer < points_.perRow(); ++layer)
    for (int yy = covered.top(); yy <= covered.bottom(); ++yy) {
      auto start = owner_.begin() + (static_cast<std::ptrdiff_t>(layer) * h + yy) * w + covered.left();
      std::fill(start, start + covered.width(), 0u);
    }
}

QRectF MapView::insetBox() const {
  const QRectF china(mercator(kChinaNorthWest), mercator(kChinaSouthEast));
  const QRectF region(mercator(kInsetNorthWest), mercator(kInsetSouthEast));
  const QRectF view(toWorld(QPointF(0, 0)), toWorld(QPointF(width(), height())));
  if (!view.contains(china) || view.contains(region)) return {};
  // About a quarter of the map's height, above the attribution line.
  const double h = std::clamp(height() * 0.28, 90.0, 240.0);
  const double w = h * region.width() / region.height();
  return QRectF(width() - 8 - w, height() - 22 - h, w, h);
}

void MapView::drawInset(QPainter& painter) {
  const QRectF box = insetBox();
  if (box.isEmpty()) return;
  const QRectF region(mercator(kInsetNorthWest), mercator(kInsetSouthEast));
  const double s = box.height() / region.height();
  auto place = [&](QPointF p) { return box.topLeft() + (p - region.topLeft()) * s; };
  painter.save();
  painter.setPen(Qt::NoPen);
  painter.setBrush(kBackground);
  painter.drawRect(box);
  painter.setClipRect(box);
  painter.setPen(QPen(kBorder, 0));
  painter.setBrush(kLand);
  for (const QPolygonF& shape : screenShapes(provinceRings(), region, place)) painter.drawPolygon(shape);
  drawSouthChinaSea(painter, region, place);
  painter.setClipping(false);
  painter.setPen(QPen(QColor(0x55, 0x60, 0x6b), 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(box);
  QFont font = painter.font();
  font.setPixelSize(11);
  painter.setFont(font);
  painter.drawText(box.adjusted(0, 0, -4, -3), Qt::AlignRight | Qt::AlignBottom, QStringLiteral("南海诸岛"));
  painter.restore();
}

void MapView::drawScale(QPainter& painter) {
  const LngLat at = fromMercator(centre_);
  const double metresPerPixel = kEarthCircumference * std::cos(at.lat * std::numbers::pi / 180) / scale_;
  const double metres = roundStepBelow(120 * metresPerPixel);
  const double pixels = metres / metresPerPixel;
  const QString text = metres >= 1000 ? QStringLiteral("%1 km").arg(metres / 1000) : QStringLiteral("%1 m").arg(metres);
  const QPointF origin(12, height() - 22);
  painter.setPen(QPen(QColor(0x33, 0x33, 0x33), 2));
  painter.drawLine(origin, origin + QPointF(pixels, 0));
  painter.drawLine(origin, origin + QPointF(0, -5));
  painter.drawLine(origin + QPointF(pixels, 0), origin + QPointF(pixels, -5));
  QFont font = painter.font();
  font.setPixelSize(11);
  painter.setFont(font);
  painter.drawText(origin + QPointF(4, -5), text);
  painter.setPen(QColor(0x7a, 0x86, 0x93));
  painter.drawText(QRect(0, height() - 18, width() - 8, 16), Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("边界：Digital Chart of the World（GMT DCW）"));
}

void MapView::paintOverlay(QPainter& painter) {
  painter.setRenderHint(QPainter::Antialiasing);
  const int k = points_.perRow();
  std::size_t drawn = 0;
  for (int row : highlighted_) {
    for (int slot = 0; slot < k; ++slot) {
      const std::size_t point = static_cast<std::size_t>(row) * k + slot;
      if (point >= points_.size() || !points_.placed(point)) continue;
      const QPointF at = toScreen(QPointF(points_.x(point), points_.y(point)));
      painter.setBrush(Qt::NoBrush);
      painter.setPen(QPen(Qt::white, 5));
      painter.drawEllipse(at, 9, 9);
      painter.setPen(QPen(kHighlight, 3));
      painter.drawEllipse(at, 9, 9);
    }
    if (++drawn > 10000) break;  // a highlight nobody could tell apart
  }
  if (hover_ && *hover_ < points_.size() && points_.placed(*hover_)) {
    const QPointF at = toScreen(QPointF(points_.x(*hover_), points_.y(*hover_)));
    painter.setPen(QPen(Qt::black, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(at, 7, 7);
  }
  if (drag_ == Drag::Box) {
    painter.setPen(QPen(QColor(0x15, 0x83, 0xd3), 1, Qt::DashLine));
    painter.setBrush(QColor(0x15, 0x83, 0xd3, 40));
    painter.drawRect(QRect(pressAt_, dragAt_).normalized());
  }
}

QImage MapView::image() {
  if (stale_ || frame_.size() != size()) render();
  QImage out = frame_.copy();
  QPainter painter(&out);
  paintOverlay(painter);
  return out;
}

void MapView::paintEvent(QPaintEvent*) {
  if (stale_ || frame_.size() != size()) render();
  QPainter painter(this);
  painter.drawImage(0, 0, frame_);
  paintOverlay(painter);
}

void MapView::resizeEvent(QResizeEvent*) {
  if (following_) {
    fitToPoints();
  } else {
    stale_ = true;
  }
}

// --- hover, click, zoom and pan ---

std::optional<std::size_t> MapView::pointAt(QPoint pos) {
  if (stale_ || frame_.size() != size()) render();
  const int w = frame_.width(), h = frame_.height();
  const int layers = points_.perRow();
  std::optional<std::size_t> best;
  int bestDistance = kPickRadius * kPickRadius + 1;
  // The dots (the top layer) before the rings under them.
  for (int layer = layers - 1; layer >= 0; --layer)
    for (int dy = -kPickRadius; dy <= kPickRadius; ++dy)
      for (int dx = -kPickRadius; dx <= kPickRadius; ++dx) {
        const int x = pos.x() + dx, y = pos.y() + dy;
        if (x < 0 || x >= w || y < 0 || y >= h) continue;
        const std::uint32_t owner = owner_[(static_cast<std::size_t>(layer) * h + y) * w + x];
        if (owner && dx * dx + dy * dy < bestDistance) {
          bestDistance = dx * dx + dy * dy;
          best = owner - 1;
        }
      }
  return best;
}

void MapView::wheelEvent(QWheelEvent* event) {
  zoomAt(event->position(), std::pow(2.0, event->angleDelta().y() / 480.0));
  event->accept();
}

void MapView::mousePressEvent(QMouseEvent* event) {
  pressAt_ = dragAt_ = event->position().toPoint();
  pressCentre_ = centre_;
  const bool box = event->button() == Qt::RightButton ||
                   (event->button() == Qt::LeftButton && (boxZoom_ || event->modifiers() & Qt::ShiftModifier));
  drag_ = box ? Drag::Box : event->button() == Qt::LeftButton ? Drag::Pan : Drag::None;
  if (drag_ == Drag::Pan) setCursor(Qt::ClosedHandCursor);
}

void MapView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  dragAt_ = pos;
  if (drag_ == Drag::Pan) {
    centre_ = pressCentre_ - QPointF(pos - pressAt_) / scale_;
    userMoved();
    return;
  }
  if (drag_ == Drag::Box) {
    update();
    return;
  }
  const auto point = pointAt(pos);
  if (point != hover_) {
    hover_ = point;
    update();
    if (point)
      QToolTip::showText(event->globalPosition().toPoint(), points_.describe(*point), this);
    else
      QToolTip::hideText();
  }
}

void MapView::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  const Drag drag = std::exchange(drag_, Drag::None);
  unsetCursor();
  const bool click = (pos - pressAt_).manhattanLength() < 4;
  if (drag == Drag::Box && !click) {
    following_ = false;
    const QRectF box = QRectF(toWorld(pressAt_), toWorld(pos)).normalized();
    fit(box);
    return;
  }
  update();
  if (click && event->button() == Qt::LeftButton) {
    if (auto point = pointAt(pos)) emit pointClicked(points_.row(*point));
  }
}

void MapView::mouseDoubleClickEvent(QMouseEvent* event) {
  zoomAt(event->position(), event->button() == Qt::RightButton ? 0.5 : 2.0);
}

void MapView::leaveEvent(QEvent*) {
  if (hover_) {
    hover_.reset();
    update();
  }
}

void MapView::keyPressEvent(QKeyEvent* event) {
  const QPointF middle(width() / 2.0, height() / 2.0);
  const double stepX = width() / 4.0 / scale_, stepY = height() / 4.0 / scale_;
  switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      zoomAt(middle, 2);
      break;
    case Qt::Key_Minus:
      zoomAt(middle, 0.5);
      break;
    case Qt::Key_Left:
      centre_.rx() -= stepX;
      userMoved();
      break;
    case Qt::Key_Right:
      centre_.rx() += stepX;
      userMoved();
      break;
    case Qt::Key_Up:
      centre_.ry() -= stepY;
      userMoved();
      break;
    case Qt::Key_Down:
      centre_.ry() += stepY;
      userMoved();
      break;
    case Qt::Key_Home:
      fitToPoints();
      break;
    default:
      QWidget::keyPressEvent(event);
  }
}

}  // namespace tessary::app
