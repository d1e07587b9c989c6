#include "app/map/MapPoints.h"

#include <QElapsedTimer>

#include <algorithm>
#include <array>
#include <limits>
#include <numbers>

#include "widgets/ResultModel.h"
#include "collect/PlaceCoordinates.h"
#include "collect/PlaceRecord.h"
#include "collect/PlaceSource.h"
#include "coords/PageCoordinates.h"
#include "geo/ChinaOutline.h"

namespace tessary::app {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kMaxLatitude = 85.05112878;  // where Web Mercator's square ends
constexpr float kNoPoint = std::numeric_limits<float>::quiet_NaN();

// The hidden cells of a collected place's row (PlaceRecord::fields()).
constexpr int kServiceCell = static_cast<int>(kPlaceServiceField);
constexpr int kKeywordCell = static_cast<int>(kPlaceKeywordField);

// Keyword colours, apart from each other and from the map's greys; keywords past the last
// share it.
constexpr std::array<QRgb, 12> kKeywordPalette = {0xff1f77b4, 0xffd62728, 0xff2ca02c, 0xffff7f0e,
                                                  0xff9467bd, 0xff8c564b, 0xffe377c2, 0xff17becf,
                                                  0xffbcbd22, 0xff393b79, 0xff637939, 0xff7f7f7f};
// kDone, kFailed, kWaiting.
constexpr std::array<QRgb, 3> kStatePalette = {0xff1583d3, 0xffff0000, 0xff9a9a9a};
// A merged list's places by the services that list them: each service's own colour (by its
// index in the merge order, which the legend follows), and one for the places several list.
constexpr QRgb kSeveralServices = 0xffff7f0e;

const std::vector<const PlaceSource*>& legendSources() {
  static const std::vector<const PlaceSource*> order = mergeOrder();
  return order;
}

QRgb serviceColour(std::size_t index) {
  const auto& sources = legendSources();
  return index < sources.size() ? 0xff000000u | sources[index]->mapColour : kSeveralServices;
}

constexpr int kRowsPerSlice = 4096;
constexpr int kSliceMs = 12;  // reading stops after this long and goes on after the window's other work

QString text(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace

QPointF mercator(LngLat wgs84) {
  const double lat = std::clamp(wgs84.lat, -kMaxLatitude, kMaxLatitude) * kPi / 180;
  return {(wgs84.lng + 180) / 360, 0.5 - std::log(std::tan(kPi / 4 + lat / 2)) / (2 * kPi)};
}

LngLat fromMercator(QPointF world) {
  return {world.x() * 360 - 180, (2 * std::atan(std::exp((0.5 - world.y()) * 2 * kPi)) - kPi / 2) * 180 / kPi};
}

MapPoints::MapPoints(ResultModel& list, Page page, std::function<std::optional<CellCoordinates>()> sourceCells,
                     QObject* parent)
    : QObject(parent),
      list_(list),
      coordinates_(pageRecord(page).coordinates),
      result_(coordinates_ ? coordinatePageRecord(*coordinates_).result : std::nullopt),
      perRow_(result_ ? 2 : 1),
      sourceCells_(std::move(sourceCells)) {
  readTimer_.setSingleShot(true);
  readTimer_.setInterval(0);
  connect(&readTimer_, &QTimer::timeout, this, &MapPoints::readSome);
  connect(&list_, &ResultModel::rowsInserted, this, &MapPoints::schedule);
  connect(&list_, &ResultModel::modelReset, this, &MapPoints::restart);
  connect(&list_, &ResultModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
    for (int r = from.row(); r <= to.row() && r < readRows_; ++r) dirty_.push_back(r);
    schedule();
  });
  schedule();
}

int MapPoints::listRows() const {
  return list_.rowCount();
}

void MapPoints::restart() {
  x_.clear();
  y_.clear();
  style_.clear();
  outsideCount_ = placedCount_ = 0;
  west_ = north_ = 1;
  east_ = south_ = 0;
  keywords_.clear();
  keywordColours_.clear();
  readRows_ = 0;
  dirty_.clear();
  emit changed();
  schedule();
}

void MapPoints::schedule() {
  if (!readTimer_.isActive()) readTimer_.start();
}

void MapPoints::readSome() {
  QElapsedTimer clock;
  clock.start();
  if (!dirty_.empty()) {
    std::vector<int> rows;
    rows.swap(dirty_);
    readRows(rows);
  }
  std::vector<int> rows;
  while (readRows_ < listRows() && clock.elapsed() < kSliceMs) {
    rows.clear();
    const int end = std::min(listRows(), readRows_ + kRowsPerSlice);
    for (int r = readRows_; r < end; ++r) rows.push_back(r);
    readRows_ = end;
    readRows(rows);
  }
  emit changed();
  if (reading()) schedule();
}

void MapPoints::readAll() {
  readTimer_.stop();
  while (reading()) {
    std::vector<int> rows;
    rows.swap(dirty_);
    for (int r = readRows_; r < listRows(); ++r) rows.push_back(r);
    readRows_ = listRows();
    readRows(rows);
  }
  emit changed();
}

void MapPoints::readRows(const std::vector<int>& rows) {
  if (rows.empty()) return;
  const std::size_t needed = static_cast<std::size_t>(*std::max_element(rows.begin(), rows.end()) + 1) * perRow_;
  if (x_.size() < needed) {
    x_.resize(needed, kNoPoint);
    y_.resize(needed, kNoPoint);
    style_.resize(needed, 0);
  }
  // Points of one system are transformed together: the batch transform is the faster one.
  std::array<std::vector<Reading>, 4> pending;
  const std::size_t k = static_cast<std::size_t>(perRow_);
  // A merged list of several services says its system and names each place's services in 来源.
  const std::optional<CellCoordinates> merged = coordinates_ ? std::nullopt : sourceCells_();
  int sourcesColumn = -1;
  if (merged)
    for (int c = 0; c < list_.columnCount(); ++c)
      if (list_.columnTitle(c) == QStringLiteral("来源")) sourcesColumn = c;
  bySource_ = merged.has_value();
  for (int row : rows) {
    const std::size_t first = static_cast<std::size_t>(row) * k;
    if (merged) {
      setPoint(first, sourceColour(list_.cellText(row, sourcesColumn)), list_.cellText(row, 2), merged, pending);
    } else if (!coordinates_) {
      const std::string_view cell = list_.cellText(row, 2);
      setPoint(first, keywordColour(list_.cellText(row, kKeywordCell)), cell,
               placeCoordinates(list_.cellText(row, kServiceCell), cell), pending);
    } else if (result_) {
      const std::uint8_t state = stateColour(row);
      setPoint(first, state | kRing, list_.cellText(row, 1), sourceCells_(), pending);
      setPoint(first + 1, state, list_.cellText(row, 2), result_, pending);
    } else {
      setPoint(first, stateColour(row), list_.cellText(row, 1), sourceCells_(), pending);
    }
  }
  for (std::size_t system = 0; system < pending.size(); ++system) {
    std::vector<Reading>& readings = pending[system];
    if (readings.empty()) continue;
    std::vector<LngLat> points(readings.size());
    for (std::size_t i = 0; i < readings.size(); ++i) points[i] = readings[i].at;
    transform(points, static_cast<CoordSystem>(system), CoordSystem::Wgs84);
    for (std::size_t i = 0; i < readings.size(); ++i) {
      const std::size_t point = readings[i].point;
      const QPointF world = mercator(points[i]);
      x_[point] = static_cast<float>(world.x());
      y_[point] = static_cast<float>(world.y());
      ++placedCount_;
      west_ = std::min(west_, x_[point]);
      east_ = std::max(east_, x_[point]);
      north_ = std::min(north_, y_[point]);
      south_ = std::max(south_, y_[point]);
      if (!insideChina(points[i].lng, points[i].lat)) {
        style_[point] |= kOutside;
        ++outsideCount_;
      }
    }
  }
}

void MapPoints::setPoint(std::size_t point, std::uint8_t style, std::string_view cell,
                         std::optional<CellCoordinates> how, std::array<std::vector<Reading>, 4>& pending) {
  // A point read before (its row changed) stops counting until it is read again.
  if (style_[point] & kOutside) --outsideCount_;
  if (placed(point)) --placedCount_;
  x_[point] = y_[point] = kNoPoint;
  style_[point] = style;
  if (!how) return;
  auto at = readCell(cell, *how);
  if (!at) return;
  if (!validCoordinate(*at, how->system)) {
    // Numbers that are no coordinate at all, such as a latitude of 116: not drawn, but counted
    // and listed, since they are most often a longitude and latitude swapped.
    style_[point] |= kOutside;
    ++outsideCount_;
    return;
  }
  pending[static_cast<std::size_t>(how->system)].push_back({point, *at});
}

std::uint8_t MapPoints::stateColour(int row) const {
  const std::string_view state = list_.cellText(row, 3);
  if (state == pageTexts(*coordinates_).waiting) return kWaiting;
  return list_.cellText(row, 2).empty() ? kFailed : kDone;
}

std::uint8_t MapPoints::keywordColour(std::string_view keyword) {
  auto [at, added] = keywordColours_.try_emplace(std::string(keyword), 0);
  if (added) {
    at->second = static_cast<std::uint8_t>(std::min(keywords_.size(), kKeywordPalette.size() - 1));
    keywords_.push_back(text(keyword));
  }
  return at->second;
}

std::uint8_t MapPoints::sourceColour(std::string_view sources) {
  const auto& all = legendSources();
  std::size_t i = 0;
  while (i < all.size() && sources != all[i]->label) ++i;
  return static_cast<std::uint8_t>(i);  // several, or a label not known: the last colour
}

QColor MapPoints::colour(std::size_t point) const {
  const std::size_t index = style_[point] & kColour;
  return QColor::fromRgb(coordinates_ ? kStatePalette[index]
                         : bySource_  ? serviceColour(index)
                                      : kKeywordPalette[index]);
}

std::optional<QRectF> MapPoints::bounds() const {
  if (placedCount_ == 0) return std::nullopt;
  return QRectF(QPointF(west_, north_), QPointF(east_, south_));
}

QString MapPoints::describe(std::size_t point) const {
  const int r = row(point);
  const QString serial = list_.cell(r, 0);
  if (!coordinates_) return list_.cell(r, 1) + QLatin1Char('\n') + list_.cell(r, 2);
  if (result_)
    return QStringLiteral("编号 %1\n待转换坐标：%2\n转换后坐标：%3\n%4")
        .arg(serial, list_.cell(r, 1), list_.cell(r, 2), list_.cell(r, 3));
  const QString address = list_.cell(r, 2);
  return (address.isEmpty() ? list_.cell(r, 3) : address) + QLatin1Char('\n') + list_.cell(r, 1);
}

QString MapPoints::label(std::size_t point) const {
  const int r = row(point);
  const int cell = !coordinates_ || point % 2 ? 2 : 1;
  QString line = QStringLiteral("%1  %2").arg(list_.cell(r, 0), list_.cell(r, cell));
  if (!coordinates_) line += QStringLiteral("  ") + list_.cell(r, 1);
  return line;
}

std::vector<MapPoints::LegendEntry> MapPoints::legend() const {
  std::vector<LegendEntry> entries;
  if (bySource_) {
    const auto& sources = legendSources();
    for (std::size_t i = 0; i < sources.size(); ++i)
      entries.push_back({QColor::fromRgb(serviceColour(i)), QString::fromUtf8(sources[i]->label)});
    entries.push_back({QColor::fromRgb(kSeveralServices), QStringLiteral("多家共有")});
    return entries;
  }
  if (!coordinates_) {
    for (std::size_t i = 0; i < keywords_.size() && i < kKeywordPalette.size(); ++i) {
      const bool others = i + 1 == kKeywordPalette.size() && keywords_.size() > kKeywordPalette.size();
      entries.push_back(
          {QColor::fromRgb(kKeywordPalette[i]), others ? QStringLiteral("其他%1个关键词").arg(keywords_.size() - i)
                                                : keywords_[i].isEmpty() ? QStringLiteral("（无关键词）")
                                                                         : keywords_[i]});
    }
    return entries;
  }
  if (perRow_ == 2) {
    entries.push_back({QColor::fromRgb(kStatePalette[kDone]), QStringLiteral("转换后坐标"), false});
    entries.push_back({QColor::fromRgb(kStatePalette[kDone]), QStringLiteral("待转换坐标"), true});
  } else {
    entries.push_back({QColor::fromRgb(kStatePalette[kDone]), QStringLiteral("已解析")});
  }
  entries.push_back({QColor::fromRgb(kStatePalette[kFailed]), QStringLiteral("失败")});
  entries.push_back({QColor::fromRgb(kStatePalette[kWaiting]), QStringLiteral("等待")});
  return entries;
}

}  // namespace tessary::app
