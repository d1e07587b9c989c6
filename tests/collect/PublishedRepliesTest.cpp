// Replies as the services published them (tests/data/replies, with where each comes from in
// SOURCES): every place of each reply read, whatever its layout, and every published status taken
// as the service means it.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "collect/ApiDistricts.h"
#include "collect/PlaceSearch.h"
#include "geo/CellCoordinates.h"
#include "net/TencentStatus.h"

namespace tessary {
namespace {

const std::filesystem::path kReplies = std::filesystem::path(TESSARY_TEST_DATA) / "replies";

std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A file that keeps one member of a reply ("….data-array.json") as the whole reply around it.
std::string wholeReply(const std::string& file) {
  const std::string body = slurp(kReplies / file);
  if (file.ends_with(".data-array.json"))
    return "{\"status\": 0, \"message\": \"query ok\", \"count\": 100, \"data\": " + body + "}";
  if (file.ends_with(".results-array.json")) return "{\"status\":0,\"message\":\"ok\",\"results\":" + body + "}";
  if (file.ends_with(".data-object.json")) return "{\"status\":\"1\",\"data\":" + body + "}";
  if (file.ends_with(".pois-array.json"))
    return "{\"count\":100,\"resultType\":1,\"status\":{\"cndesc\":\"服务正常\",\"infocode\":1000},\"pois\":" + body + "}";
  return body;
}

// The reader each reply is for, by its file's name.
SearchResult readPlaces(const std::string& file, const std::string& body) {
  if (file.starts_with("tianditu-")) return makePlaceSearch(MapSource::Tianditu)->readPage(body, "", "");
  if (file.starts_with("tencent-")) return readTencentPlaces(body);
  if (file.starts_with("amap-web")) return readAmapPlaces(body, "关键词");
  if (file.starts_with("amap-")) return readAmapApiPlaces(body, "关键词");
  if (file.starts_with("baidu-web")) return readBaiduPlaces(body, "城市");
  return readBaiduApiPlaces(body);
}

ReplyVerdict (*tiandituClassify())(const std::string&) {
  return makePlaceSearch(MapSource::Tianditu)->pageEndpoint().classify;
}

struct Expected {
  std::string title, phone, id, position;
};

// PLACES.tsv: each reply's places, in its order.
std::map<std::string, std::vector<Expected>> expectedPlaces() {
  std::map<std::string, std::vector<Expected>> places;
  std::istringstream lines(slurp(kReplies / "PLACES.tsv"));
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cells;
    std::istringstream fields(line);
    for (std::string cell; std::getline(fields, cell, '\t');) cells.push_back(cell);
    EXPECT_EQ(cells.size(), 5u) << line;
    cells.resize(5);
    places[cells[0]].push_back({cells[1], cells[2], cells[3], cells[4]});
  }
  return places;
}

void expectSamePosition(const std::string& cell, const std::string& expected) {
  const auto got = readCell(cell, {}), want = readCell(expected, {});
  ASSERT_TRUE(got && want) << cell << " / " << expected;
  EXPECT_NEAR(got->lng, want->lng, 1e-9) << cell;
  EXPECT_NEAR(got->lat, want->lat, 1e-9) << cell;
}

TEST(PublishedReplies, EveryPlaceOfEveryReplyIsReadWithItsPhoneIdAndPosition) {
  const auto expected = expectedPlaces();
  ASSERT_GE(expected.size(), 10u);
  for (const auto& [file, places] : expected) {
    SCOPED_TRACE(file);
    const SearchResult result = readPlaces(file, wholeReply(file));
    ASSERT_TRUE(result.ok()) << result.refusal;
    EXPECT_EQ(result.malformed, "");
    ASSERT_EQ(result.places.size(), places.size());
    for (std::size_t i = 0; i < places.size(); ++i) {
      const PlaceRecord& got = result.places[i];
      EXPECT_EQ(got.title, places[i].title);
      EXPECT_EQ(got.phone, places[i].phone) << got.title;
      EXPECT_EQ(got.serviceId, places[i].id) << got.title;
      expectSamePosition(got.coordinate, places[i].position);
    }
  }
  // Tencent's bus stops are listed and counted as entries of the page, but are no places.
  const SearchResult stops = readTencentPlaces(wholeReply("tencent-search-busstops.data-array.json"));
  EXPECT_EQ(stops.entries, 10u);
  EXPECT_EQ(readBaiduApiPlaces(wholeReply("baidu-search-no-total.json")).totalCount, std::nullopt);
  EXPECT_EQ(readAmapApiPlaces(wholeReply("amap-text-all.json"), "").totalCount, 265);
  EXPECT_EQ(readPlaces("tianditu-", wholeReply("tianditu-search-pku-count-text.json")).totalCount, 4539);
}

// The same reply compact, indented otherwise, or with each entry's keys in reverse order
// reads the same places.
TEST(PublishedReplies, AnyLayoutOfAReplyReadsTheSamePlaces) {
  for (const auto& [file, places] : expectedPlaces()) {
    SCOPED_TRACE(file);
    const std::string body = wholeReply(file);
    nlohmann::ordered_json reply = nlohmann::ordered_json::parse(body);
    std::function<nlohmann::ordered_json(const nlohmann::ordered_json&)> reversed =
        [&](const nlohmann::ordered_json& value) {
          if (value.is_array()) {
            nlohmann::ordered_json out = nlohmann::ordered_json::array();
            for (const auto& item : value) out.push_back(reversed(item));
            return out;
          }
          if (!value.is_object()) return value;
          std::vector<std::pair<std::string, nlohmann::ordered_json>> members;
          for (auto it = value.begin(); it != value.end(); ++it) members.emplace_back(it.key(), *it);
          nlohmann::ordered_json out = nlohmann::ordered_json::object();
          for (auto it = members.rbegin(); it != members.rend(); ++it) out[it->first] = reversed(it->second);
          return out;
        };
    const SearchResult original = readPlaces(file, body);
    for (const std::string& layout : {reply.dump(), reply.dump(2), reply.dump(1, '\t'), reversed(reply).dump(3)}) {
      const SearchResult again = readPlaces(file, layout);
      ASSERT_EQ(again.places.size(), original.places.size());
      for (std::size_t i = 0; i < original.places.size(); ++i)
        EXPECT_EQ(again.places[i].fields(), original.places[i].fields());
    }
  }
}

// Every published error reply in the corpus, sorted as its status means for a run.
TEST(PublishedReplies, EveryPublishedStatusMeansWhatTheServiceSays) {
  struct Case {
    const char* file;
    ReplyVerdict (*classify)(const std::string&);
    ReplyKind kind;
  } cases[] = {
      {"tencent-error-121.json", classifyTencentReply, ReplyKind::QuotaUsedUp},
      {"tencent-error-190.json", classifyTencentReply, ReplyKind::KeyRefused},
      {"tencent-error-311.json", classifyTencentReply, ReplyKind::KeyRefused},
      {"amap-error-10001.json", classifyAmapApiReply, ReplyKind::KeyRefused},
      {"amap-error-10003.json", classifyAmapApiReply, ReplyKind::QuotaUsedUp},
      {"amap-error-10044.json", classifyAmapApiReply, ReplyKind::AccountQuotaUsedUp},
      {"baidu-error-2.json", classifyBaiduApiReply, ReplyKind::Good},  // the request refused: the reader says why
      {"baidu-error-101.json", classifyBaiduApiReply, ReplyKind::KeyRefused},
      {"baidu-error-200.json", classifyBaiduApiReply, ReplyKind::KeyRefused},
      {"baidu-error-210.json", classifyBaiduApiReply, ReplyKind::KeyRefused},
      {"baidu-error-211.json", classifyBaiduApiReply, ReplyKind::KeyRefused},
      {"baidu-error-220.json", classifyBaiduApiReply, ReplyKind::KeyRefused},
      {"baidu-error-240.json", classifyBaiduApiReply, ReplyKind::KeyRefused},
      {"baidu-error-302.json", classifyBaiduApiReply, ReplyKind::QuotaUsedUp},
      {"baidu-error-401.json", classifyBaiduApiReply, ReplyKind::OverLimit},
      {"tianditu-error-301001.json", tiandituClassify(), ReplyKind::KeyRefused},
      {"tianditu-error-301012.json", tiandituClassify(), ReplyKind::KeyRefused},
      {"tianditu-error-301013.json", tiandituClassify(), ReplyKind::KeyRefused},
      {"tianditu-error-308011.json", tiandituClassify(), ReplyKind::KeyRefused},
      {"tianditu-error-2001.json", tiandituClassify(), ReplyKind::Good},
      {"tianditu-error-2003.json", tiandituClassify(), ReplyKind::Good},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string body = slurp(kReplies / c.file);
    const ReplyVerdict verdict = c.classify(body);
    EXPECT_EQ(verdict.kind, c.kind);
    // A refused key is named with the service's own words.
    if (c.kind == ReplyKind::KeyRefused || c.kind == ReplyKind::QuotaUsedUp) {
      const nlohmann::json reply = nlohmann::json::parse(body);
      const std::string words = reply.value("message", reply.value("info", reply.value("msg", std::string())));
      EXPECT_NE(verdict.reason.find(words), std::string::npos) << verdict.reason;
    }
  }
  // A refused request fails its page with the service's words.
  EXPECT_EQ(readBaiduApiPlaces(slurp(kReplies / "baidu-error-2.json")).refusal, "Parameter Invalid(2)");
  EXPECT_EQ(readPlaces("tianditu-", slurp(kReplies / "tianditu-error-2001.json")).refusal, "specify 不正确，请重新检查");
  // The map site refusing a keyless client says so; it is no empty page and no unknown city.
  for (const char* file : {"baidu-web-cen-error-503.js", "baidu-web-verify-error-503.js"}) {
    SCOPED_TRACE(file);
    const std::string body = slurp(kReplies / file);
    EXPECT_EQ(readBaiduPlaces(body, "").refusal.rfind("未获取商用授权", 0), 0u);
    EXPECT_EQ(readBaiduCityLookup(body).refusal, readBaiduPlaces(body, "").refusal);
  }
}

TEST(PublishedReplies, DistrictRepliesGiveTheFirstDistrict) {
  const DistrictReply shanghai = readAmapDistricts(slurp(kReplies / "amap-district.json"));
  EXPECT_EQ(shanghai.id, "310000");
  EXPECT_EQ(shanghai.fullname, "上海市");
  const DistrictReply beijing = readAmapDistricts(slurp(kReplies / "amap-district-compact.json"));
  EXPECT_EQ(beijing.id, "110000");
  EXPECT_EQ(beijing.fullname, "北京市");
}

}  // namespace
}  // namespace tessary
