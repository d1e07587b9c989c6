#pragma once
// One collected place and the columns of the collection list.

#include <array>
#include <string>
#include <vector>

#include "runs/RunListener.h"

namespace tessary {

struct PlaceRecord {
  std::string serial;      // "编号": the row's number in the list
  std::string title;       // "标题"
  std::string coordinate;  // "地图坐标": longitude (Baidu x) first, then latitude (Baidu y)
  std::string address;     // "地址"
  std::string area;        // "区域"
  std::string trade;       // "行业"
  std::string phone;       // no column
  std::string serviceId;   // no column; the service's own identifier, when it gives one

  Row cells() const { return {serial, title, coordinate, address, area, trade}; }
  // Every field but the serial number, as the store keeps them; a new field goes at the end.
  std::vector<std::string> fields() const { return {title, coordinate, address, area, trade, phone, serviceId}; }
  static PlaceRecord fromFields(std::string serial, std::vector<std::string> fields) {
    fields.resize(7);
    return {std::move(serial), std::move(fields[0]), std::move(fields[1]), std::move(fields[2]),
            std::move(fields[3]), std::move(fields[4]), std::move(fields[5]), std::move(fields[6])};
  }
};

inline constexpr std::array<const char*, 6> kPlaceColumns{"编号", "标题", "地图坐标",
                                                          "地址", "区域", "行业"};

// The coordinate cell, the same order for every service.
inline std::string coordinateCell(const std::string& longitude, const std::string& latitude) {
  return longitude + "," + latitude;
}

}  // namespace tessary
