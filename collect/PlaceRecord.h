#pragma once
// One collected place and the columns of the collection list.

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "text/Row.h"

namespace tessary {

struct PlaceRecord {
  std::string serial;      // "编号": the row's number in the list
  std::string title;       // "标题"
  std::string coordinate;  // "地图坐标": longitude (Baidu x) first, then latitude (Baidu y)
  std::string address;     // "地址"
  std::string area;        // "区域"
  std::string trade;       // "行业"
  std::string phone;       // no column in the list
  std::string serviceId;   // no column in the list; the service's own identifier, when it gives one
  std::string service;     // no column in the list; the service that found it: its source's name ("baidu"...)
  std::string keyword;     // no column; the keyword it was found for

  Row cells() const { return {serial, title, coordinate, address, area, trade}; }
  // A workbook or CSV export with every field a user collects places for: the list's columns,
  // then phone, the service's id and the service by its name.
  Row exportCells() const;
  // Every field: the columns, then those without one (what GIS files, the map and the store
  // take). A new field goes at the end.
  Row fields() const {
    return {serial, title, coordinate, address, area, trade, phone, serviceId, service, keyword};
  }
  // The record of fields(); fields missing at the end (a row kept before they existed) are empty.
  static PlaceRecord fromFields(Row fields) {
    fields.resize(10);
    return {std::move(fields[0]), std::move(fields[1]), std::move(fields[2]), std::move(fields[3]),
            std::move(fields[4]), std::move(fields[5]), std::move(fields[6]), std::move(fields[7]),
            std::move(fields[8]), std::move(fields[9])};
  }
};

inline constexpr std::array<const char*, 6> kPlaceColumns{"编号", "标题", "地图坐标",
                                                          "地址", "区域", "行业"};
// The names of fields(), the columns' titles first, and where service and keyword stand.
inline constexpr std::array<const char*, 10> kPlaceFieldNames{
    "编号", "标题", "地图坐标", "地址", "区域", "行业", "电话", "地点ID", "地图源", "关键词"};
inline constexpr std::size_t kPlaceServiceField = 8;
inline constexpr std::size_t kPlaceKeywordField = 9;
// The titles of exportCells().
inline constexpr std::array<const char*, 9> kPlaceExportColumns{"编号", "标题", "地图坐标", "地址", "区域",
                                                                "行业", "电话", "地点ID", "来源"};

// "高德", "百度", "腾讯": the label of the source of that name (collect/PlaceSource.h); a
// service unknown here by its name.
std::string serviceLabel(const std::string& service);

inline Row PlaceRecord::exportCells() const {
  return {serial, title, coordinate, address, area, trade, phone, serviceId, serviceLabel(service)};
}

// The coordinate cell, the same order for every service.
inline std::string coordinateCell(const std::string& longitude, const std::string& latitude) {
  return longitude + "," + latitude;
}

}  // namespace tessary
