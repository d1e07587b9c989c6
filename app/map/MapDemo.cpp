#include "app/map/MapDemo.h"

#include <QString>

#include <array>
#include <random>
#include <string>

#include "collect/PlaceCoordinates.h"
#include "collect/PlaceRecord.h"
#include "collect/PlaceSource.h"
#include "coords/PageCoordinates.h"

namespace tessary::app {
namespace {

struct City {
  const char* name;
  double lng, lat;  // WGS-84
  int weight;       // how many places it gets against the others
};

constexpr std::array<City, 36> kCities = {{
    {"北京", 116.40, 39.90, 10},  {"上海", 121.47, 31.23, 10},   {"广州", 113.26, 23.13, 8},
    {"深圳", 114.06, 22.54, 8},   {"成都", 104.07, 30.57, 7},    {"重庆", 106.55, 29.56, 7},
    {"武汉", 114.30, 30.59, 6},   {"西安", 108.94, 34.34, 6},    {"杭州", 120.16, 30.27, 6},
    {"南京", 118.80, 32.06, 6},   {"天津", 117.20, 39.08, 5},    {"沈阳", 123.43, 41.80, 4},
    {"哈尔滨", 126.64, 45.76, 4}, {"长沙", 112.94, 28.23, 4},    {"郑州", 113.63, 34.75, 4},
    {"昆明", 102.83, 24.88, 3},   {"乌鲁木齐", 87.62, 43.83, 2}, {"拉萨", 91.13, 29.65, 1},
    {"兰州", 103.83, 36.06, 2},   {"福州", 119.30, 26.08, 3},    {"厦门", 118.09, 24.48, 3},
    {"南宁", 108.37, 22.82, 3},   {"海口", 110.35, 20.02, 2},    {"呼和浩特", 111.75, 40.84, 2},
    {"青岛", 120.38, 36.07, 3},   {"贵阳", 106.63, 26.65, 2},    {"银川", 106.23, 38.49, 1},
    {"西宁", 101.78, 36.62, 1},   {"长春", 125.32, 43.82, 3},    {"太原", 112.55, 37.87, 3},
    {"合肥", 117.23, 31.82, 3},   {"南昌", 115.86, 28.68, 3},    {"济南", 117.12, 36.65, 3},
    {"石家庄", 114.51, 38.04, 3}, {"台北", 121.56, 25.04, 3},    {"香港", 114.17, 22.32, 3},
}};

constexpr std::array<const char*, 5> kKeywords = {"咖啡", "酒店", "加油站", "超市", "医院"};

std::string number(double value, int decimals) {
  return QString::number(value, 'f', decimals).toStdString();
}

// A cell as the system's services write it: degrees with six decimals, Baidu map x,y with two.
std::string cell(LngLat wgs84, CellCoordinates how) {
  const LngLat p = transform(wgs84, CoordSystem::Wgs84, how.system);
  const int decimals = how.system == CoordSystem::Bd09Mc ? 2 : 6;
  const std::string lng = number(p.lng, decimals), lat = number(p.lat, decimals);
  return how.latFirst ? lat + "," + lng : lng + "," + lat;
}

class Scatter {
 public:
  // A city drawn by weight, and a point around its centre.
  std::pair<const City*, LngLat> next() {
    int total = 0;
    for (const City& c : kCities) total += c.weight;
    int pick = std::uniform_int_distribution<int>(0, total - 1)(random_);
    const City* city = &kCities[0];
    for (const City& c : kCities) {
      if (pick < c.weight) {
        city = &c;
        break;
      }
      pick -= c.weight;
    }
    std::normal_distribution<double> spread(0, 0.04 + 0.012 * city->weight);
    return {city, {city->lng + spread(random_), city->lat + spread(random_) * 0.8}};
  }
  int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

 private:
  std::mt19937 random_{20240611};
};

std::vector<Row> demoPlaces(int count) {
  Scatter scatter;
  std::vector<Row> rows;
  rows.reserve(static_cast<std::size_t>(count));
  auto add = [&](const std::string& title, const std::string& coordinate, const std::string& area,
                 const std::string& service, const std::string& keyword) {
    PlaceRecord r;
    r.serial = std::to_string(rows.size() + 1);
    r.title = title;
    r.coordinate = coordinate;
    r.address = area + "市示例路" + std::to_string(rows.size() % 300 + 1) + "号";
    r.area = area;
    r.trade = keyword;
    r.service = service;
    r.keyword = keyword;
    rows.push_back(r.fields());
  };
  const int regular = count > 10 ? count - 2 : count;
  for (int i = 0; i < regular; ++i) {
    auto [city, at] = scatter.next();
    const std::string keyword = kKeywords[static_cast<std::size_t>(scatter.below(kKeywords.size()))];
    const std::string service = placeSources()[static_cast<std::size_t>(i) % placeSources().size()]->name;
    add(std::string(city->name) + keyword + "(" + std::to_string(i + 1) + "号店)",
        cell(at, placeCoordinates(service, "")), city->name, service, keyword);
  }
  if (count > 10) {
    // A place in Seoul, and one whose latitude and longitude were swapped.
    add("首尔咖啡(明洞店)", cell({126.98, 37.57}, placeCoordinates("amap", "")), "首尔", "amap", "咖啡");
    add("坐标颠倒的酒店", "39.915119,116.403963", "北京", "tencent", "酒店");
  }
  return rows;
}

std::vector<Row> demoCoordinates(CoordinatePage kind, int count) {
  const PageTexts& texts = pageTexts(kind);
  const CellCoordinates source = *sourceCoordinates(kind, 0);
  const auto result = coordinatePageRecord(kind).result;
  Scatter scatter;
  std::vector<Row> rows;
  for (int i = 0; i < count; ++i) {
    auto [city, at] = scatter.next();
    Row row{std::to_string(i + 1), cell(at, source), "", texts.waiting};
    if (i % 23 == 7) {
      row[3] = "服务器返回错误(HTTP 500)";  // failed: no result
    } else if (i < count * 9 / 10) {
      row[2] = result ? cell(at, *result) : std::string(city->name) + "市示例路" + std::to_string(i + 1) + "号";
      row[3] = texts.succeededState ? texts.succeededState : "query ok";
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

std::vector<Row> demoRows(Page page, int count) {
  const std::optional<CoordinatePage> kind = pageRecord(page).coordinates;
  return kind ? demoCoordinates(*kind, count) : demoPlaces(count);
}

}  // namespace tessary::app
