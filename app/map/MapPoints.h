#pragma once
// The points of one result list, for the map: each row's coordinate cells read in the list's
// order and system, brought to WGS-84 with the offline transforms and projected to Web
// Mercator; collected places coloured by keyword, a merged list's by the services listing them.
// The points follow the list as a run adds and changes rows; rows are read in slices on the
// window's thread, so a million of them never hold the window up.

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QTimer>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "widgets/Page.h"
#include "geo/CellCoordinates.h"

namespace tessary::app {

class ResultModel;

// Web Mercator in world units: x from 0 (180°W) to 1 (180°E), y from 0 (85.05°N) to 1 (85.05°S).
QPointF mercator(LngLat wgs84);
LngLat fromMercator(QPointF world);

class MapPoints : public QObject {
  Q_OBJECT

 public:
  struct LegendEntry {
    QColor colour;
    QString text;
    bool ring = false;  // drawn as a ring (a conversion page's input) rather than a dot
  };

  // sourceCells: the system of a coordinate page's input lines (a conversion page's is its
  // run's source; nothing when the source has no formula), asked whenever rows are read.
  MapPoints(ResultModel& list, Page page, std::function<std::optional<CellCoordinates>()> sourceCells,
            QObject* parent = nullptr);

  // Two points a row on the conversion pages (the input and the converted coordinate), one
  // elsewhere; point i belongs to row i / perRow().
  int perRow() const { return perRow_; }
  std::size_t size() const { return x_.size(); }
  int row(std::size_t point) const { return static_cast<int>(point / static_cast<std::size_t>(perRow_)); }
  bool placed(std::size_t point) const { return !std::isnan(x_[point]); }
  float x(std::size_t point) const { return x_[point]; }
  float y(std::size_t point) const { return y_[point]; }
  QColor colour(std::size_t point) const;
  bool ring(std::size_t point) const { return style_[point] & kRing; }
  // Points whose coordinate is not in China, drawn or (out of range, often swapped numbers) not.
  bool outside(std::size_t point) const { return style_[point] & kOutside; }
  std::size_t outsideCount() const { return outsideCount_; }
  std::size_t placedCount() const { return placedCount_; }

  // What hovering the point shows: its title or address and its coordinate.
  QString describe(std::size_t point) const;
  // One line naming the point for the list of points outside China.
  QString label(std::size_t point) const;
  std::vector<LegendEntry> legend() const;
  // The placed points' extent in world units; nothing before the first.
  std::optional<QRectF> bounds() const;

  // True while rows wait to be read.
  bool reading() const { return readRows_ < listRows() || !dirty_.empty(); }
  // Reads every waiting row now (tests, the benchmark, drawing for review).
  void readAll();

 signals:
  // Points were added or changed.
  void changed();

 private:
  static constexpr std::uint8_t kColour = 0x3f, kRing = 0x40, kOutside = 0x80;
  enum StateColour : std::uint8_t { kDone, kFailed, kWaiting };

  struct Reading {
    std::size_t point;
    LngLat at;
  };

  int listRows() const;
  void restart();
  void schedule();
  void readSome();
  void readRows(const std::vector<int>& rows);
  void setPoint(std::size_t point, std::uint8_t style, std::string_view cell, std::optional<CellCoordinates> how,
                std::array<std::vector<Reading>, 4>& pending);
  std::uint8_t stateColour(int row) const;
  std::uint8_t keywordColour(std::string_view keyword);
  static std::uint8_t sourceColour(std::string_view sources);  // a merged place's 来源

  ResultModel& list_;
  const std::optional<CoordinatePage> coordinates_;  // nothing: collected places
  const std::optional<CellCoordinates> result_;      // a conversion page's converted coordinates
  const int perRow_;
  std::function<std::optional<CellCoordinates>()> sourceCells_;

  std::vector<float> x_, y_;         // world units, NaN: no point
  std::vector<std::uint8_t> style_;  // colour | kRing | kOutside
  std::size_t outsideCount_ = 0;
  std::size_t placedCount_ = 0;
  float west_ = 1, east_ = 0, north_ = 1, south_ = 0;

  bool bySource_ = false;  // a merged list: its places coloured by the services that list them
  std::vector<QString> keywords_;  // in the order they first appear; their colour is the index
  std::unordered_map<std::string, std::uint8_t> keywordColours_;

  int readRows_ = 0;        // rows before this one have been read
  std::vector<int> dirty_;  // read rows that changed since
  QTimer readTimer_;
};

}  // namespace tessary::app
