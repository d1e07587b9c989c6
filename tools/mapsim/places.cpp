// Place searches of the simulator: the Baidu city lookup (map site, "/?qt=cur"), the Baidu
// place search (map API, "/?qt=s"), the Amap "/service/poiInfo" and the Tencent
// "/ws/place/v1/search", answered in the layouts of the real services: Baidu as script
// callbacks with compact JSON and names in \u escapes, Amap as compact JSON, Tencent as JSON
// indented over many lines.
//
// Places are a fixed function of city, keyword and position, so tests can predict them:
//   - A keyword "咖啡#45" has 45 places in every city (the number after "#"; 25 without one).
//     Only the stem before "#" or "~" decides which places they are, so "咖啡#30" and
//     "咖啡~店#20" share their first 20 places (same ids, titles and coordinates).
//   - Place i (from 1) of city C and stem S is titled C + S + i + "号店". Every 4th place has
//     an empty phone.
//   - Baidu city codes: 北京 131, 上海 289, 广州 257, 深圳 340, 合肥 127, others a number
//     made from the name. A city whose name begins with "无" has no code. The lookup reply
//     names the city's pair first and a second "hot city" pair after it.
//   - Amap pages end with the "0个结果" marker after the last place.
//   - Tencent answers as the service does today: JSON indented by four spaces a level, entries
//     without a "pano" object, a phone on most places and "tel" a single blank where there is
//     none. After every 6th place it lists one entry that is no place (in turn a bus stop,
//     "type": 1, and a bus line, "type": 3); "count" counts those entries too.
//   - Tencent pages out at most 200 places a search (pages past the 10th are empty), with the
//     true count. The dense city 稠城 (DenseCity.h) holds thousands of places a keyword (5,000,
//     or the number after "#"); rectangle searches ("boundary=rectangle(S,W,N,E)") find its
//     places and its neighbour's. The district search ("/ws/district/v1/search", logged under
//     the tag "district") knows the dense city by its name and id, and gives its outline for
//     its id with get_polygon=1 or 2.
//   - Tencent keys: empty or beginning with "bad" are unknown; others are limited to 5
//     requests a second unless configured, and answer "daily quota used up" once a quota set
//     for them is spent. The services without keys (Baidu's two, Amap) may be given a limit
//     for all their requests, as the real sites turn a too-eager client away.
//   - Tencent lists the shared places of a "共有" keyword (SharedPlaces.h) in every city.
//
// Behaviour per tag (a keyword, a Baidu lookup's city name), per key (key=K instead of tag) or
// per service without keys (service=baidumap|baidu|amap instead of tag) is set through
// GET /mapsim/places/config?tag=T (Traffic.cpp) with any of:
//   latency=MS, rate=N (requests a second for the tag; 0 no limit), quota=N (keys),
//   fault=slow|cut|http500|garbage|ratelimit|repeat|shape|badpoint|mixed|none  (repeat: every
//     page is page 1, full, and Tencent's count is huge; shape: the list of places is a text or
//     an object; badpoint: the first place's position cannot be read), skip=N (requests passed
//     first), count=N (requests
//     affected, default all), chance=P (percent of those that get it), page=N (only requests
//     for page N get it), slowMs=MS (default 5000)
// GET /mapsim/places/log?tag=T returns the requests seen for T, one a line:
//   target TAB Host TAB User-Agent TAB Referer
// GET /mapsim/places/count?keyword=K returns the number of places K has in any city.
// GET /mapsim/places/truth?keyword=K[&bounds=S,W,N,E[&system=bd09|wgs84]] returns the titles of
// the dense city's places inside the city (or inside the rectangle, given in GCJ-02, BD-09 or
// WGS-84), one a line. For a shared keyword, GET /mapsim/places/truth?keyword=K&city=C returns the
// city's true places as tab-separated lines under a header line:
//   index name wgs84_lat wgs84_lng amap_id baidu_id tencent_id tianditu_id trap
// with an id empty where that service does not list the place, and trap "", "same-name:N" or
// "same-building:N".

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ListedPlaces.h"
#include "Traffic.h"
#include "net/ServiceAddress.h"

namespace mapsim {
namespace {

enum class Api { BaiduLookup, BaiduSearch, Amap, Tencent, TencentDistrict };

std::mutex g_mutex;
std::map<std::string, std::string> g_baiduCities;  // code -> city name

// The inside of a JSON string with every character outside ASCII as \uXXXX (surrogate pairs
// beyond the basic plane), the way Baidu writes its texts.
std::string jsEscaped(const std::string& utf8) {
  std::string out;
  auto unit = [&](unsigned u) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\\u%04x", u & 0xFFFF);
    out += buf;
  };
  for (std::size_t i = 0; i < utf8.size();) {
    unsigned char c = utf8[i];
    if (c < 0x80) {
      if (c < 0x20)
        unit(c);
      else if (c == '"' || c == '\\')
        out += {'\\', static_cast<char>(c)};
      else
        out += static_cast<char>(c);
      ++i;
      continue;
    }
    int len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    unsigned cp = c & (len == 4 ? 0x07 : len == 3 ? 0x0F : 0x1F);
    for (int k = 1; k < len && i + k < utf8.size(); ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
    i += len;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unit(0xD800 + (cp >> 10));
      unit(0xDC00 + (cp & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return out;
}

// Places first..first+n-1 (from 1) that exist for the plan.
std::vector<Place> placesOnPage(const std::string& city, const KeywordPlan& p, long page,
                                long pageSize, bool repeat) {
  if (repeat) page = 1;
  std::vector<Place> out;
  long first = (page - 1) * pageSize + 1;
  long last = repeat ? first + pageSize - 1 : std::min(p.places, first + pageSize - 1);
  for (long i = first; i <= last; ++i) out.push_back(place(city, p.stem, i));
  return out;
}

// ---- Baidu -------------------------------------------------------------------------------

std::optional<std::string> baiduCode(const std::string& city) {
  static const std::map<std::string, std::string> known{
      {"北京", "131"}, {"上海", "289"}, {"广州", "257"}, {"深圳", "340"}, {"合肥", "127"}};
  if (city.empty() || city.rfind("无", 0) == 0) return std::nullopt;
  if (auto it = known.find(city); it != known.end()) return it->second;
  return std::to_string(10000 + fnv(city) % 900000);
}

std::string baiduCallback(const std::string& callback, const std::string& json) {
  return callback.empty() ? json : callback + " && " + callback + "(" + json + ")";
}

std::string baiduLookup(const std::string& city, const std::string& callback) {
  auto code = baiduCode(city);
  if (!code)
    return baiduCallback(callback, "{\"current_city\":{\"name\":\"" + jsEscaped(city) +
                                       "\",\"sup\":0},\"result\":{\"error\":0}}");
  {
    std::lock_guard lock(g_mutex);
    g_baiduCities[*code] = city;
  }
  return baiduCallback(callback, "{\"current_city\":{\"cname\":\"" + jsEscaped(city) + "市\",\"code\":" +
                                     *code + ",\"sup\":1},\"hot_city\":[{\"cname\":\"北京市\","
                                     "\"code\":131,\"sup\":1}],\"result\":{\"error\":0}}");
}

std::string baiduEntry(const std::string& city, const Place& p) {
  double x = 12000000 + p.lng * 10000, y = 3000000 + p.lat * 10000;
  return "{\"addr\":\"" + jsEscaped(p.address) + "\",\"markv\":{\"level\":1},\"name\":\"" +
         jsEscaped(p.title) + "\",\"navi_x\":\"0\",\"phone\":\"" + p.phone +
         "\",\"poi_address\":\"" + jsEscaped(p.address) + "\",\"point\":{\"x\":" + fixed(x, 2) +
         ",\"y\":" + fixed(y, 2) + "},\"std_tag\":\"" + jsEscaped(city) + "\",\"tag\":\"" +
         jsEscaped(p.category) + "\",\"ty\":1,\"uid\":\"" + p.id + "\"}";
}

std::string baiduSearch(const httplib::Request& req, bool repeat) {
  const std::string code = param(req, "c");
  std::string city;
  {
    std::lock_guard lock(g_mutex);
    auto it = g_baiduCities.find(code);
    city = it != g_baiduCities.end() ? it->second : "城市" + code;
  }
  KeywordPlan p = plan(param(req, "wd"));
  long page = paramLong(req, "pn", 0) + 1;
  auto places = placesOnPage(city, p, page, 10, repeat);
  std::string content;
  for (const auto& place : places) content += (content.empty() ? "" : ",") + baiduEntry(city, place);
  std::string json = "{\"content\":[" + content + "],\"current_city\":{\"code\":" + code +
                     ",\"name\":\"" + jsEscaped(city) + "\"},\"result\":{\"total\":" +
                     std::to_string(repeat ? 100000 : p.places) + ",\"type\":11}}";
  return baiduCallback(param(req, "callback"), json);
}

// ---- Amap --------------------------------------------------------------------------------

std::string amapCityName(const std::string& code) {
  static const std::map<std::string, std::string> known{
      {"340100", "合肥市"}, {"310000", "上海市"}, {"110000", "北京市"}, {"440100", "广州市"}};
  auto it = known.find(code);
  return it != known.end() ? it->second : "模拟市" + code;
}

std::string amapSearch(const httplib::Request& req, bool repeat) {
  const std::string code = param(req, "city");
  const std::string city = amapCityName(code);
  KeywordPlan p = plan(param(req, "keywords"));
  auto places = placesOnPage(city, p, paramLong(req, "pagenum", 1), 20, repeat);
  if (places.empty())
    return "{\"status\":\"1\",\"data\":{\"result\":\"false\",\"message\":\"<h5>0个结果</h5>\"}}";
  std::string list;
  for (const auto& pl : places) {
    list += std::string(list.empty() ? "" : ",") + "{\"address\":" + jsonText(pl.address) +
            ",\"cinemazuo_flag\":\"0\",\"diner_flag\":\"0\",\"id\":\"B0" + pl.id.substr(0, 8) +
            "\",\"name\":" + jsonText(pl.title) + ",\"typecode\":\"050000\",\"location\":{\"lat\":" +
            fixed(pl.lat, 6) + ",\"lng\":" + fixed(pl.lng, 6) + "},\"entrances\":[],\"pguid\":\"" +
            pl.id + "\",\"dynamic\":{},\"rating\":\"4.5\",\"tel\":\"" + pl.phone +
            "\",\"adcode\":" + jsonText(code) + ",\"cityname\":" + jsonText(city) + "}";
  }
  return "{\"status\":\"1\",\"data\":{\"result\":\"true\",\"total\":\"" +
         std::to_string(repeat ? 100000 : p.places) + "\",\"poi_list\":[" + list + "]}}";
}

// ---- Tencent -----------------------------------------------------------------------------

std::string tencentError(int status, const std::string& message) {
  return "{\n    \"status\": " + std::to_string(status) + ",\n    \"message\": \"" + message +
         "\"\n}";
}

// An ordinary place, or one of the entries a place search lists beside them that are no places.
enum class EntryKind { Place, BusStop, BusLine };

std::string tencentEntry(const std::string& city, const Place& p, EntryKind kind) {
  const std::string s12(12, ' '), s16(16, ' ');
  const bool place = kind == EntryKind::Place;
  const std::string title = place ? p.title : p.title + (kind == EntryKind::BusStop ? "[公交站]" : "[公交线路]");
  const std::string tel = place && !p.phone.empty() ? p.phone : " ";
  const std::string category = place ? p.category : "基础设施:交通设施:公交车站";
  const std::string type = place ? "0" : kind == EntryKind::BusStop ? "1" : "3";
  return "        {\n" + s12 + "\"id\": \"" + p.id + "\",\n" + s12 + "\"title\": " + jsonText(title) + ",\n" + s12 +
         "\"address\": " + jsonText(place ? p.address : "模拟1路,模拟2路") + ",\n" + s12 + "\"tel\": \"" + tel + "\",\n" +
         s12 + "\"category\": " + jsonText(category) + ",\n" + s12 + "\"type\": " + type + ",\n" + s12 +
         "\"location\": {\n" + s16 + "\"lat\": " + fixed(p.lat, 6) + ",\n" + s16 + "\"lng\": " + fixed(p.lng, 6) + "\n" +
         s12 + "},\n" + s12 + "\"ad_info\": {\n" + s16 + "\"adcode\": 110101,\n" + s16 + "\"province\": \"模拟省\",\n" +
         s16 + "\"city\": " + jsonText(city + "市") + ",\n" + s16 + "\"district\": \"模拟" +
         std::to_string(p.index % 5 + 1) + "区\"\n" + s12 + "}\n" + "        }";
}

// The entries of a keyword in order: places with an entry that is no place after every 6th.
struct TencentEntry {
  Place place;
  EntryKind kind;
};

std::vector<TencentEntry> tencentEntries(const std::string& city, const KeywordPlan& p,
                                         long first, long last) {
  // Entry n (from 1): every 7th position is one that is no place.
  std::vector<TencentEntry> out;
  for (long n = first; n <= last; ++n) {
    long group = (n - 1) / 7, slot = (n - 1) % 7;
    if (slot == 6) {
      Place stop = place(city, p.stem + "\x1fstop", group);
      stop.title = city + p.stem + std::to_string(group) + "路";
      out.push_back({stop, group % 2 ? EntryKind::BusLine : EntryKind::BusStop});
    } else {
      out.push_back({place(city, p.stem, group * 6 + slot + 1), EntryKind::Place});
    }
  }
  return out;
}

long tencentEntryCount(long places) {
  // Entries that are no places stand after every 6th place, so a list never ends with one.
  return places + places / 6 - (places > 0 && places % 6 == 0 ? 1 : 0);
}

// The service pages out at most this many places a query, whatever the count says.
constexpr long kTencentCap = 200;

std::string tencentReply(long count, const std::string& data) {
  return "{\n    \"status\": 0,\n    \"message\": \"query ok\",\n    \"count\": " + std::to_string(count) +
         ",\n    \"request_id\": \"mapsim\",\n" + "    \"data\": [\n" + data + (data.empty() ? "" : "\n") +
         "    ]\n}";
}

struct Rectangle {
  long south, west, north, east;  // millionths of a degree
};

// "rectangle(SW_LAT,SW_LNG,NE_LAT,NE_LNG)"
std::optional<Rectangle> readRectangle(const std::string& boundary) {
  double v[4];
  char close = 0;
  if (std::sscanf(boundary.c_str(), "rectangle(%lf,%lf,%lf,%lf%c", &v[0], &v[1], &v[2], &v[3], &close) != 5 ||
      close != ')')
    return std::nullopt;
  return Rectangle{std::lround(v[0] * 1e6), std::lround(v[1] * 1e6), std::lround(v[2] * 1e6), std::lround(v[3] * 1e6)};
}

// The dense city's places for a region search of the city, or every place in a rectangle.
std::string denseSearch(const KeywordPlan& p, long page, const std::optional<Rectangle>& rect) {
  std::vector<const DensePlace*> found;
  for (const DensePlace& d : densePlaces(p.stem, p.numbered ? p.places : kDenseDefault)) {
    bool in = rect ? d.lat >= rect->south && d.lat <= rect->north && d.lng >= rect->west && d.lng <= rect->east
                   : d.inside;
    if (in) found.push_back(&d);
  }
  const long count = static_cast<long>(found.size());
  std::string data;
  for (long i = (page - 1) * 20; i >= 0 && i < std::min({count, page * 20, kTencentCap}); ++i) {
    const DensePlace& d = *found[i];
    const std::string city = d.inside ? kDenseCity : "邻城";
    Place pl = place(city, p.stem, d.index);
    pl.lat = static_cast<double>(d.lat) / 1e6;
    pl.lng = static_cast<double>(d.lng) / 1e6;
    data += (data.empty() ? "" : ",\n") + tencentEntry(city, pl, EntryKind::Place);
  }
  return tencentReply(count, data);
}

// A shared keyword's places as Tencent lists them.
std::string sharedSearch(const std::string& city, const KeywordPlan& p, long page) {
  const auto& listings = sharedPlaces(city, p).listings[static_cast<int>(Provider::Tencent)];
  const long count = static_cast<long>(listings.size());
  std::string data;
  for (long i = (page - 1) * 20; i >= 0 && i < std::min({count, page * 20, kTencentCap}); ++i) {
    const Listing& l = listings[i];
    Place pl;
    pl.index = l.truth->index;
    pl.title = l.name;
    pl.address = l.address;
    pl.phone = l.phone;
    pl.id = l.id;
    pl.category = "模拟:" + p.stem;
    pl.lat = l.at.lat;
    pl.lng = l.at.lng;
    data += (data.empty() ? "" : ",\n") + tencentEntry(city, pl, EntryKind::Place);
  }
  return tencentReply(count, data);
}

std::string tencentSearch(const httplib::Request& req, bool repeat) {
  std::string boundary = param(req, "boundary");
  KeywordPlan p = plan(param(req, "keyword"));
  long page = repeat ? 1 : paramLong(req, "page_index", 1);
  if (auto rect = readRectangle(boundary)) return denseSearch(p, page, rect);
  std::string city;
  if (boundary.rfind("region(", 0) == 0) {
    auto comma = boundary.rfind(',');
    if (comma != std::string::npos && comma > 7) city = boundary.substr(7, comma - 7);
  }
  if (city.empty()) return tencentError(310, "请求参数信息有误");
  if (sharedKeyword(p)) return sharedSearch(bareCity(city), p, page);
  if (city == kDenseCity && !repeat) return denseSearch(p, page, std::nullopt);
  long total = tencentEntryCount(p.places);
  long first = (page - 1) * 20 + 1;
  long last = repeat ? 20 : std::min({total, first + 19, kTencentCap});
  std::string data;
  for (const auto& e : tencentEntries(city, p, first, last))
    data += (data.empty() ? "" : ",\n") + tencentEntry(city, e.place, e.kind);
  return tencentReply(repeat ? 100000 : total, data);
}

// The district service's search: the dense city by its name or id; by its id with the outline.
std::string tencentDistricts(const httplib::Request& req) {
  const std::string s4(4, ' '), s8(8, ' '), s12(12, ' '), s16(16, ' ');
  const std::string keyword = param(req, "keyword");
  std::string found;
  if (keyword == kDenseCity || keyword == std::string(kDenseCity) + "市" || keyword == kDenseCityId) {
    found = s8 + "{\n" + s12 + "\"id\": \"" + kDenseCityId + "\",\n" + s12 + "\"name\": \"" + kDenseCity +
            "\",\n" + s12 + "\"fullname\": \"" + kDenseCity + "市\",\n" + s12 + "\"location\": {\n" + s16 +
            "\"lat\": 30.100000,\n" + s16 + "\"lng\": 120.150000\n" + s12 + "}";
    const std::string outline = param(req, "get_polygon");
    if (keyword == kDenseCityId && (outline == "1" || outline == "2")) {
      found += ",\n" + s12 + "\"polygon\": [\n" + s16 + "[";
      for (std::size_t i = 0; i < denseOutline().size(); ++i)
        found += (i ? "," : "") + fixed(denseOutline()[i].first, 6) + "," + fixed(denseOutline()[i].second, 6);
      found += "]\n" + s12 + "]";
    }
    found += "\n" + s8 + "}";
  }
  std::string body = "{\n" + s4 + "\"status\": 0,\n" + s4 + "\"message\": \"query ok\",\n" + s4 +
                     "\"data_version\": \"mapsim\",\n" + s4 + "\"result\": [";
  if (!found.empty()) body += "\n" + s8 + "[\n" + found + "\n" + s8 + "]\n" + s4;
  return body + "]\n}";
}

// The truth a test scores against: for the dense city the titles a complete collection must
// find, one a line: those inside the city, or with bounds=S,W,N,E those inside the rectangle
// (in BD-09 with system=bd09). For a shared keyword, the city's true places with each service's
// id for them.
void showTruth(const httplib::Request& req, httplib::Response& res) {
  KeywordPlan p = plan(param(req, "keyword"));
  std::string lines;
  if (sharedKeyword(p)) {
    const SharedList& shared = sharedPlaces(bareCity(param(req, "city")), p);
    std::map<const TruePlace*, std::string> ids[kProviders];
    for (int s = 0; s < kProviders; ++s)
      for (const Listing& l : shared.listings[s]) ids[s][l.truth] = l.id;
    lines = "index\tname\twgs84_lat\twgs84_lng\tamap_id\tbaidu_id\ttencent_id\ttianditu_id\ttrap\n";
    for (const TruePlace& t : shared.truth) {
      lines += std::to_string(t.index) + "\t" + t.name + "\t" + fixed(t.wgs.lat, 7) + "\t" + fixed(t.wgs.lng, 7) + "\t";
      for (auto& id : ids) lines += id[&t] + "\t";
      lines += t.trap + "\n";
    }
    res.set_content(lines, "text/tab-separated-values; charset=utf-8");
    return;
  }
  auto rect = readRectangle("rectangle(" + param(req, "bounds") + ")");
  const std::string system = param(req, "system");
  const Provider in = system == "bd09" ? Provider::Baidu : system == "wgs84" ? Provider::Tianditu : Provider::Amap;
  for (const DensePlace& d : densePlaces(p.stem, p.numbered ? p.places : kDenseDefault)) {
    const auto [lat, lng] = densePosition(d, in);
    bool in = rect ? lat >= rect->south && lat <= rect->north && lng >= rect->west && lng <= rect->east : d.inside;
    if (in) lines += place(d.inside ? kDenseCity : "邻城", p.stem, d.index).title + "\n";
  }
  res.set_content(lines, "text/plain; charset=utf-8");
}

// ---- Serving -----------------------------------------------------------------------------

void serve(Api api, const httplib::Request& req, httplib::Response& res) {
  Caller caller;
  switch (api) {
    case Api::BaiduLookup:
      caller.tag = param(req, "wd");
      caller.service = "baidumap";
      caller.countedWith = "baidu";
      break;
    case Api::BaiduSearch:
      caller.tag = param(req, "wd");
      caller.service = "baidu";
      caller.page = paramLong(req, "pn", 0) + 1;
      break;
    case Api::Amap:
      caller.tag = param(req, "keywords");
      caller.service = "amap";
      caller.page = paramLong(req, "pagenum", 1);
      break;
    case Api::Tencent:
      caller.tag = param(req, "keyword");
      caller.page = paramLong(req, "page_index", 1);
      break;
    case Api::TencentDistrict: caller.tag = "district"; break;
  }
  const bool tencent = api == Api::Tencent || api == Api::TencentDistrict;
  if (tencent) {
    caller.key = param(req, "key");
    caller.defaultRate = 5;
  }
  if (api == Api::BaiduLookup && param(req, "qt") != "cur") {
    res.status = 404;
    return;
  }
  if (api == Api::BaiduSearch && param(req, "qt") != "s") {
    res.status = 404;
    return;
  }
  Decision d = admit(req, caller);
  const std::string type = api == Api::BaiduLookup || api == Api::BaiduSearch
                               ? "text/javascript; charset=utf-8"
                               : "application/json; charset=utf-8";
  if (beginReply(d, res, type)) return;
  const bool repeat = d.fault == Fault::Repeat;
  std::string body;
  if (tencent && unknownKey(caller.key)) {
    body = tencentError(311, "key格式错误");
  } else if (tencent && d.refusal) {
    body = tencentError(static_cast<int>(d.refusal), "请求被拒绝");
  } else if (d.quotaUsedUp) {
    body = tencentError(121, "此key每日调用量已达到上限");
  } else if (d.limited) {
    switch (api) {
      case Api::Tencent:
      case Api::TencentDistrict: body = tencentError(120, "此key每秒请求量已达到上限"); break;
      case Api::Amap: body = "{\"status\":\"6\",\"data\":\"too fast\"}"; break;
      default:
        body = baiduCallback(param(req, "callback"),
                             "{\"status\":401,\"message\":\"当前并发量已经超过约定并发配额，限制访问\"}");
    }
  } else {
    switch (api) {
      case Api::BaiduLookup: body = baiduLookup(caller.tag, param(req, "callback")); break;
      case Api::BaiduSearch:
        body = spoiled(baiduSearch(req, repeat), d.fault, {"content"}, "{}", R"({"point":{"x":"x","y":1}})", -1);
        break;
      case Api::Amap:
        body = spoiled(amapSearch(req, repeat), d.fault, {"data", "poi_list"}, "\"\"",
                       R"({"location":{"lat":"x","lng":117.2}})", -1);
        break;
      case Api::Tencent:
        body = spoiled(tencentSearch(req, repeat), d.fault, {"data"}, "\"\"", R"({"location":{"lat":"x","lng":116.4}})", 4);
        break;
      case Api::TencentDistrict: body = tencentDistricts(req); break;
    }
  }
  sendReply(d, res, std::move(body), type);
}

void showCount(const httplib::Request& req, httplib::Response& res) {
  res.set_content(std::to_string(plan(param(req, "keyword")).places), "text/plain");
}

Registration routes([] {
  using tessary::publicHost;
  using tessary::Service;
  addRoute(std::string(publicHost(Service::BaiduMap)), "/",
           [](const httplib::Request& q, httplib::Response& r) { serve(Api::BaiduLookup, q, r); });
  addRoute(std::string(publicHost(Service::BaiduApi)), "/",
           [](const httplib::Request& q, httplib::Response& r) { serve(Api::BaiduSearch, q, r); });
  addRoute(std::string(publicHost(Service::Amap)), "/service/poiInfo",
           [](const httplib::Request& q, httplib::Response& r) { serve(Api::Amap, q, r); });
  addRoute(std::string(publicHost(Service::Tencent)), "/ws/place/v1/search",
           [](const httplib::Request& q, httplib::Response& r) { serve(Api::Tencent, q, r); });
  addRoute(std::string(publicHost(Service::Tencent)), "/ws/district/v1/search",
           [](const httplib::Request& q, httplib::Response& r) { serve(Api::TencentDistrict, q, r); });
  addRoute("", "/mapsim/places/count", showCount);
  addRoute("", "/mapsim/places/truth", showTruth);
  addRoute("", "/mapsim/arrivals", answerArrivals);
});

}  // namespace
}  // namespace mapsim
