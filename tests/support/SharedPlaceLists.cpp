#include "support/SharedPlaceLists.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <set>
#include <sstream>
#include <stdexcept>

#include "net/MapServiceClient.h"
#include "text/TextServices.h"

namespace tessary::testing {
namespace {

std::string get(const MapSim& sim, const std::string& host, const std::string& pathAndQuery) {
  WebRequest request;
  request.url = sim.url(pathAndQuery);
  request.headers = "Host: " + host + "\r\n";
  WebResponse response = MapServiceClient::fetch(request);
  if (!response.ok()) throw std::runtime_error(pathAndQuery + ": " + response.errorMessage);
  return response.body;
}

QJsonObject json(const MapSim& sim, const std::string& host, const std::string& pathAndQuery) {
  return QJsonDocument::fromJson(QByteArray::fromStdString(get(sim, host, pathAndQuery))).object();
}

// Amap writes a missing field as [].
std::string text(const QJsonValue& v) {
  return v.isString() ? std::string(trimBlanks(v.toString().toStdString())) : std::string();
}

std::string number(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.6f", v);
  return buffer;
}

PlaceRecord record(const char* service, const std::string& keyword, std::string id, std::string name,
                   std::string coordinate, std::string address, std::string phone) {
  PlaceRecord r;
  r.title = std::move(name);
  r.coordinate = std::move(coordinate);
  r.address = std::move(address);
  r.phone = std::move(phone);
  r.serviceId = std::move(id);
  r.service = service;
  r.keyword = keyword;
  return r;
}

}  // namespace

SharedPlaceLists fetchSharedPlaces(const MapSim& sim, const std::string& city, const std::string& keyword,
                                   bool tianditu) {
  static std::atomic<int> keys{0};
  const std::string key = "shared" + std::to_string(++keys), k = urlEncode(keyword), c = urlEncode(city);
  get(sim, "localhost", "/mapsim/places/config?key=" + key + "&rate=0");
  SharedPlaceLists lists;

  for (int page = 1;; ++page) {
    const QJsonArray pois = json(sim, "restapi.amap.com",
                                 "/v3/place/text?keywords=" + k + "&city=" + c + "&citylimit=true&offset=25&page=" +
                                     std::to_string(page) + "&key=" + key)["pois"]
                                .toArray();
    for (const QJsonValue& v : pois) {
      const QJsonObject o = v.toObject();
      lists.rows.push_back(record("amap", keyword, text(o["id"]), text(o["name"]), text(o["location"]),
                                  text(o["address"]), text(o["tel"])));
    }
    if (pois.isEmpty()) break;
  }
  for (int page = 0;; ++page) {
    const QJsonArray results = json(sim, "api.map.baidu.com",
                                    "/place/v2/search?query=" + k + "&region=" + c +
                                        "&city_limit=true&output=json&scope=2&page_size=20&page_num=" +
                                        std::to_string(page) + "&ak=" + key)["results"]
                                   .toArray();
    for (const QJsonValue& v : results) {
      const QJsonObject o = v.toObject(), at = o["location"].toObject();
      lists.rows.push_back(record("baidu", keyword, text(o["uid"]), text(o["name"]),
                                  number(at["lng"].toDouble()) + "," + number(at["lat"].toDouble()),
                                  text(o["address"]), text(o["telephone"])));
    }
    if (results.isEmpty()) break;
  }
  for (int page = 1;; ++page) {
    const QJsonArray data = json(sim, "apis.map.qq.com",
                                 "/ws/place/v1/search?keyword=" + k + "&boundary=" + urlEncode("region(" + city + ",0)") +
                                     "&page_size=20&page_index=" + std::to_string(page) + "&key=" + key)["data"]
                                .toArray();
    for (const QJsonValue& v : data) {
      const QJsonObject o = v.toObject(), at = o["location"].toObject();
      lists.rows.push_back(record("tencent", keyword, text(o["id"]), text(o["title"]),
                                  number(at["lng"].toDouble()) + "," + number(at["lat"].toDouble()),
                                  text(o["address"]), text(o["tel"])));
    }
    if (data.isEmpty()) break;
  }

  for (int start = 0; tianditu; start += 100) {
    QJsonObject query{{"keyWord", QString::fromStdString(keyword)}, {"queryType", 12},
                      {"specify", QString::fromStdString(city)}, {"start", start}, {"count", 100}, {"show", 2}};
    const std::string postStr = QJsonDocument(query).toJson(QJsonDocument::Compact).toStdString();
    const QJsonArray pois = json(sim, "api.tianditu.gov.cn",
                                 "/v2/search?postStr=" + urlEncode(postStr) + "&type=query&tk=" + key)["pois"]
                                .toArray();
    for (const QJsonValue& v : pois) {
      const QJsonObject o = v.toObject();
      std::string at = text(o["lonlat"]);
      std::replace(at.begin(), at.end(), ' ', ',');
      lists.rows.push_back(
          record("tianditu", keyword, text(o["hotPointID"]), text(o["name"]), at, text(o["address"]), text(o["phone"])));
    }
    if (pois.isEmpty()) break;
  }

  std::istringstream truth(get(sim, "localhost", "/mapsim/places/truth?keyword=" + k + "&city=" + c));
  std::string line;
  std::getline(truth, line);  // the header
  while (std::getline(truth, line)) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string field; std::getline(fields, field, '\t');) f.push_back(field);
    f.resize(9);
    lists.truth.push_back({f[1], f[8], {f[4], f[5], f[6], tianditu ? f[7] : ""}});
  }
  return lists;
}

MergeScore& MergeScore::operator+=(const MergeScore& o) {
  truePairs += o.truePairs;
  foundPairs += o.foundPairs;
  rightPairs += o.rightPairs;
  traps += o.traps;
  trapsJoined += o.trapsJoined;
  places += o.places;
  whole += o.whole;
  unknownRows += o.unknownRows;
  return *this;
}

MergeScore scoreMerge(const SharedPlaceLists& lists, const MergedPlaces& merged) {
  static const std::string kServices[] = {"amap", "baidu", "tencent", "tianditu"};
  std::map<std::string, std::size_t> placeOfId[4];
  for (std::size_t t = 0; t < lists.truth.size(); ++t)
    for (int s = 0; s < 4; ++s)
      if (!lists.truth[t].ids[s].empty()) placeOfId[s][lists.truth[t].ids[s]] = t;
  constexpr std::size_t kUnknown = static_cast<std::size_t>(-1);
  auto truthOf = [&](const PlaceRecord& r) {
    for (int s = 0; s < 4; ++s) {
      if (r.service != kServices[s]) continue;
      auto it = placeOfId[s].find(r.serviceId);
      if (it != placeOfId[s].end()) return it->second;
    }
    return kUnknown;
  };

  MergeScore score;
  score.places = lists.truth.size();
  std::vector<std::set<std::size_t>> mergedOf(lists.truth.size());  // the merged places of its listings
  for (std::size_t m = 0; m < merged.places.size(); ++m) {
    const std::vector<std::size_t>& rows = merged.places[m].rows;
    std::set<std::size_t> truths;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const std::size_t t = truthOf(lists.rows[rows[i]]);
      if (t == kUnknown) {
        ++score.unknownRows;
        continue;
      }
      mergedOf[t].insert(m);
      truths.insert(t);
      for (std::size_t j = 0; j < i; ++j) {
        ++score.foundPairs;
        score.rightPairs += truthOf(lists.rows[rows[j]]) == t;
      }
    }
    // A place is whole when its merged place holds nothing else (checked below for its others).
    if (truths.size() == 1) mergedOf[*truths.begin()].insert(kUnknown);
  }
  for (std::size_t t = 0; t < lists.truth.size(); ++t) {
    std::size_t listed = 0;
    for (const std::string& id : lists.truth[t].ids) listed += !id.empty();
    score.truePairs += listed * (listed - 1) / 2;
    // One merged place of its own: {m, kUnknown}.
    score.whole += mergedOf[t].size() == 2 && mergedOf[t].count(kUnknown);
    const std::string& trap = lists.truth[t].trap;
    if (trap.empty()) continue;
    const std::size_t other = std::stoul(trap.substr(trap.find(':') + 1)) - 1;
    if (other < t) continue;
    ++score.traps;
    bool joined = false;
    for (std::size_t m : mergedOf[t]) joined = joined || (m != kUnknown && mergedOf[other].count(m));
    score.trapsJoined += joined;
  }
  return score;
}

}  // namespace tessary::testing
