// tessary-cli collect: the same list as the engine the window drives, its inputs, outputs and
// exit statuses.

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "collect/PlaceSim.h"
#include "io/WorkbookReader.h"
#include "runs/Quota.h"
#include "support/SimulatorTest.h"
#include "text/TextServices.h"

namespace tessary {
namespace {

using testing::configureTag;
using testing::freshWord;
using testing::MapSim;
using testing::parseCsv;

class CollectCommandTest : public testing::CommandTest {
 protected:
  Outcome collect(const std::string& args) { return cli("collect " + args); }
};

TEST_F(CollectCommandTest, CitiesAndKeywordsFromOptionsAndFilesGiveTheListAsCsv) {
  const std::string a = freshWord("茶", 12), b = freshWord("书", 3);
  write("keywords.txt", utf8ToLocal(a + "\r\n\r\n" + b + "\r\n"));  // local text, as users save it
  Outcome o = collect("--service baidu --city 北京 --city '无名城' --keywords " + file("keywords.txt"));
  EXPECT_EQ(o.status, 0) << o.err;
  auto rows = parseCsv(o.out);
  ASSERT_EQ(rows.size(), 16u);
  EXPECT_EQ(rows[0], (Row{"编号", "标题", "地图坐标", "地址", "区域", "行业", "电话", "地点ID", "来源"}));
  EXPECT_EQ(rows[1][0], "1");
  EXPECT_EQ(rows[1][1], "北京" + a.substr(0, a.find('#')) + "1号店");
  EXPECT_EQ(rows[1][4], "北京");
  EXPECT_EQ(rows[15][0], "15");
  EXPECT_NE(o.err.find("无名城：未找到城市，已跳过"), std::string::npos) << o.err;
}

TEST_F(CollectCommandTest, ControlCharactersReachTheTerminalEscaped) {
  write("cities.txt", "无\x1B]0;title\x07城\x1B[2J\n");
  Outcome o = collect("--cities " + file("cities.txt") + " --keyword " + freshWord("茶", 1));
  EXPECT_NE(o.err.find("无\\x1B]0;title\\x07城\\x1B[2J：未找到城市，已跳过"), std::string::npos) << o.err;
  EXPECT_EQ(o.err.find('\x1B'), std::string::npos);
  EXPECT_EQ(o.err.find('\x07'), std::string::npos);
}

TEST_F(CollectCommandTest, ExitStatusesAndTheWorkbook) {
  // Could not start: the page's message and status 2, nothing on standard output.
  Outcome refused = collect("--service amap --keyword x");
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("请先选择城市输入关键词"), std::string::npos);
  EXPECT_TRUE(refused.out.empty());
  Outcome noKey = collect("--service tencent --city 上海 --keyword x");
  EXPECT_EQ(noKey.status, 2);
  EXPECT_NE(noKey.err.find("请先输入城市名/关键词/密钥"), std::string::npos);
  EXPECT_EQ(collect("--service google --city 上海 --keyword x").status, 2);
  // Lists that cannot be read: a clear message and status 2, never an abort.
  write("binary", std::string("\0\x01\x02", 3));
  for (const std::string& lists : {"--city 上海 --keywords " + file("missing.txt"), "--cities " + dir_.string() + " --keyword x",
                                   "--city 上海 --keywords " + file("binary")}) {
    Outcome o = collect("--service baidu " + lists);
    EXPECT_EQ(o.status, 2) << lists;
    EXPECT_TRUE(o.err.find("无法读取文件") != std::string::npos || o.err.find("是一个文件夹") != std::string::npos ||
                o.err.find("不是文本文件") != std::string::npos)
        << lists << ": " << o.err;
  }

  // A request that fails: status 1, the message with its place, the rest still written.
  const std::string bad = freshWord("坏", 5), good = freshWord("好", 4);
  configureTag(*sim_, bad, "fault=http500");
  Outcome failed = collect("--service amap --city '合肥|340100' --keyword " + bad + " --keyword " + good +
                       " -o " + file("list.xls"));
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.err.find("合肥 / " + bad + " / 第1页：服务器返回错误(HTTP 500)"), std::string::npos)
      << failed.err;
  EXPECT_NE(failed.err.find("采集结束，1个请求失败"), std::string::npos) << failed.err;
  auto sheet = testing::readSheet(file("list.xls"));
  ASSERT_EQ(sheet.rows.size(), 5u);
  EXPECT_EQ(sheet.rows[0][2], "地图坐标");
  EXPECT_EQ(sheet.rows[1][1], "合肥市" + good.substr(0, good.find('#')) + "1号店");
  EXPECT_TRUE(sheet.allText);

  // Refused keys leave the pool, named by their tails; with none left the run ends before its
  // end: status 3, and the way to go on.
  Outcome badKey = collect("--service tencent --city 上海 --keyword x --key 'bad-one,bad-two' --rate 50");
  EXPECT_EQ(badKey.status, 3);
  EXPECT_NE(badKey.err.find("运行未完成，已保存在“"), std::string::npos) << badKey.err;
  EXPECT_NE(badKey.err.find("继续：tessary-cli collect --store "), std::string::npos) << badKey.err;
  EXPECT_NE(badKey.err.find("密钥(尾号one)已停用：key格式错误"), std::string::npos) << badKey.err;
  EXPECT_NE(badKey.err.find("密钥(尾号two)已停用：key格式错误"), std::string::npos) << badKey.err;
  EXPECT_NE(badKey.err.find("没有可用的密钥(尾号one、two)，已停止：key格式错误"), std::string::npos) << badKey.err;
  EXPECT_EQ(badKey.err.find("bad-"), std::string::npos) << "a key shown whole";
  EXPECT_EQ(collect("--service tencent --city 上海 --keyword x --key k --rate 0").status, 2);
}

// The keyed APIs: the key from the environment, a city line without Amap's code searched by its
// name (said once), and the inputs refused before any request.
TEST_F(CollectCommandTest, PlaceApisAndTheInputsRefusedBeforeAnyRequest) {
  testing::configurePlaceKey(*sim_, "cli-amap", "rate=0");
  const std::string word = freshWord("茶", 30);
  Outcome amap = cli("collect --service amap --api --city 合肥 --city 上海 --keyword " + word, "",
                     "TESSARY_AMAP_KEY=cli-amap");
  EXPECT_EQ(amap.status, 0) << amap.err;
  EXPECT_EQ(parseCsv(amap.out).size(), 61u);
  std::size_t notes = 0;
  for (std::size_t at = amap.err.find("没有高德城市代码"); at != std::string::npos;
       at = amap.err.find("没有高德城市代码", at + 1))
    ++notes;
  EXPECT_EQ(notes, 1u) << amap.err;
  for (const auto& seen : testing::placeLog(*sim_, word)) EXPECT_EQ(seen.host, "restapi.amap.com");

  const std::string unasked = freshWord("茶", 5);
  struct Case {
    std::string args;
    const char* message;
  } cases[] = {
      {"--service amap --api --city '合肥|340100'", "keys.ini的[amap]段"},
      {"--service baidu --api --city 合肥", "TESSARY_BAIDU_KEY"},
      {"--service tencent --key k --bounds 31.1,121.3,95,121.6", "超出范围"},
      {"--service tencent --key k --bounds 20.1,110.3,33.3,121.6", "大于一个省"},
  };
  for (const Case& c : cases) {
    Outcome o = collect(c.args + " --keyword " + unasked);
    EXPECT_EQ(o.status, 2) << c.args;
    EXPECT_NE(o.err.find(c.message), std::string::npos) << c.args << ": " << o.err;
  }
  EXPECT_TRUE(testing::placeLog(*sim_, unasked).empty());
}

// Workbooks and CSV carry each place's phone, the service's id and the service after the list's
// columns, unless --fields list asks for the list's columns alone.
TEST_F(CollectCommandTest, TheEstimateComesFirstAndEachKeysDayWhenTheQuotaEndsTheRun) {
  const std::string key = "cli-quota-" + freshWord("k", 0) + "-wxyz", word = freshWord("额", 60);
  // The simulator's quotas renewed an hour ago: not again during the test.
  const int reset = static_cast<int>(
      (std::chrono::floor<std::chrono::seconds>(WallClock::now() + std::chrono::hours(7)).time_since_epoch().count()) % 86400);
  testing::configurePlaceKey(*sim_, key, "rate=0&quota=1&quotaReset=" + resetTimeText(reset));
  write("keys.ini", "[tencent]\nquota_reset=" + resetTimeText(reset) + "\n");
  const std::string env = "TESSARY_KEYS_INI=" + file("keys.ini");
  Outcome o = cli("collect --service tencent --city 合肥 --keyword " + word + " --key " + key, "", env);
  EXPECT_EQ(o.status, 3) << o.err;
  const std::size_t estimate = o.err.find("至少约1次请求；现有1个密钥每日约200次，约需1天\n");
  const std::size_t counted = o.err.find("次请求；现有1个密钥每日约200次，约需1天\n", estimate + 1);
  const std::size_t day = o.err.find("密钥(尾号wxyz) " + quotaDay(WallClock::now(), reset) + "：请求");
  EXPECT_LT(estimate, counted) << o.err;
  EXPECT_NE(day, std::string::npos) << o.err;
  EXPECT_NE(o.err.find("个，被拒", day), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("当日配额已用完", day), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("--resume"), std::string::npos) << o.err;
  EXPECT_EQ(o.err.find(key), std::string::npos) << "a key shown whole";

  write("keys.ini", "[tencent]\nquota_reset=24:00\n");
  Outcome bad = cli("collect --service tencent --city 合肥 --keyword " + word + " --key " + key + " --wait-quota", "", env);
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("quota_reset=24:00 不是时间"), std::string::npos) << bad.err;
}

TEST_F(CollectCommandTest, ExportsCarryPhoneIdAndServiceUnlessAskedForTheListOnly) {
  const std::string word = freshWord("花店", 4), key = "fields-key";
  testing::configurePlaceKey(*sim_, key, "rate=0");
  const Row listColumns{"编号", "标题", "地图坐标", "地址", "区域", "行业"};
  const Row allColumns{"编号", "标题", "地图坐标", "地址", "区域", "行业", "电话", "地点ID", "来源"};
  struct Case {
    std::string service, city, output, fields, label;
  } cases[] = {
      {"tencent", "上海", "all.xlsx", "", "腾讯"},   {"tencent", "上海", "list.xlsx", "list", ""},
      {"tencent", "上海", "all.xls", "all", "腾讯"}, {"tencent", "上海", "list.xls", "list", ""},
      {"tencent", "上海", "all.csv", "", "腾讯"},    {"tencent", "上海", "list.csv", "list", ""},
      {"amap", "合肥|340100", "", "", "高德"},       {"amap", "合肥|340100", "", "list", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.service + " " + c.output + " --fields " + c.fields);
    Outcome o = collect("--service " + c.service + " --city '" + c.city + "' --keyword " + word + " --key " + key +
                        (c.fields.empty() ? "" : " --fields " + c.fields) + (c.output.empty() ? "" : " -o " + file(c.output)));
    ASSERT_EQ(o.status, 0) << o.err;
    std::vector<Row> rows;
    if (c.output.empty()) {
      rows = parseCsv(o.out);
    } else if (c.output.ends_with(".csv")) {
      const std::string text = slurp(file(c.output));
      ASSERT_TRUE(text.starts_with("\xEF\xBB\xBF"));
      rows = parseCsv(text.substr(3));
    } else {
      rows = testing::readSheet(file(c.output)).rows;
    }
    ASSERT_EQ(rows.size(), 5u);
    const bool all = c.fields != "list";
    EXPECT_EQ(rows[0], all ? allColumns : listColumns);
    for (const Row& row : rows) EXPECT_EQ(row.size(), rows[0].size());
    if (!all) continue;
    EXPECT_EQ(rows[1][6], "010-55551001");
    EXPECT_EQ(rows[4][6], "") << "the 4th place has no phone";
    std::set<std::string> ids;
    for (std::size_t i = 1; i < rows.size(); ++i) {
      ids.insert(rows[i][7]);
      EXPECT_EQ(rows[i][8], c.label);
    }
    EXPECT_EQ(ids.size(), 4u);
    EXPECT_EQ(ids.count(""), 0u);
  }
  EXPECT_EQ(collect("--service amap --city '合肥|340100' --keyword x --fields some").status, 2);
}

// --bounds covers a rectangle of the user's choosing past the service's cap: every place the
// simulator holds inside it, once, and none outside; options that cannot go together are refused.
TEST_F(CollectCommandTest, CompleteCollectionOfARectangleKeepsEveryPlaceInsideAndNoneOutside) {
  const std::string word = freshWord("咖啡", 1500), key = "bounds-key", bounds = "30.05,120.1,30.25,120.35";
  testing::configurePlaceKey(*sim_, key, "rate=0");
  Outcome o = collect("--service tencent --bounds " + bounds + " --keyword " + word + " --key " + key + " --rate 1000");
  ASSERT_EQ(o.status, 0) << o.err;
  std::multiset<std::string> titles, inside;
  auto rows = parseCsv(o.out);
  for (std::size_t i = 1; i < rows.size(); ++i) titles.insert(rows[i][1]);
  std::istringstream truth(
      testing::placeSimGet(*sim_, "/mapsim/places/truth?keyword=" + urlEncode(word) + "&bounds=" + bounds));
  for (std::string line; std::getline(truth, line);) inside.insert(line);
  EXPECT_GT(inside.size(), 200u) << "more than one search pages out";
  EXPECT_EQ(titles, inside);
  EXPECT_NE(o.err.find("----采集完成，已全覆盖（"), std::string::npos) << o.err;

  struct Refused {
    std::string args, says;
  } refused[] = {
      {"--service tencent --bounds 30.25,120.1,30.05,120.35", "两角颠倒"},
      {"--service tencent --bounds 30.05,120.1,30.25", "not a rectangle"},
      {"--service tencent --bounds " + bounds + " --city 上海", "--city excludes --bounds"},
  };
  for (const Refused& r : refused) {
    Outcome no = collect(r.args + " --keyword x --key " + key);
    EXPECT_EQ(no.status, 2) << r.args;
    EXPECT_NE(no.err.find(r.says), std::string::npos) << r.args << ": " << no.err;
  }
}

// Amap and Baidu cover the dense city through their keyed APIs, from its outline or from a
// rectangle in the service's own system (BD-09 at Baidu).
TEST_F(CollectCommandTest, AmapAndBaiduCollectTheDenseCityWhole) {
  const std::string key = "api-cover-key", bounds = "30.05,120.1,30.25,120.35";
  testing::configurePlaceKey(*sim_, key, "rate=0");
  auto truth = [&](const std::string& word, const std::string& query) {
    std::multiset<std::string> titles;
    std::istringstream in(testing::placeSimGet(*sim_, "/mapsim/places/truth?keyword=" + urlEncode(word) + query));
    for (std::string line; std::getline(in, line);) titles.insert(line);
    return titles;
  };
  struct Case {
    std::string service, area, truthQuery;
    int places;
  } cases[] = {
      {"amap", "--city '稠城|990100'", "", 700},
      {"baidu", "--city 稠城", "", 700},
      {"baidu", "--bounds " + bounds, "&bounds=" + bounds + "&system=bd09", 1500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.service + " " + c.area);
    const std::string word = freshWord("餐厅", c.places);
    Outcome o = collect("--service " + c.service + " --complete " + c.area + " --keyword " + word + " --key " + key +
                        " --rate 1000");
    ASSERT_EQ(o.status, 0) << o.err;
    std::multiset<std::string> titles;
    auto rows = parseCsv(o.out);
    for (std::size_t i = 1; i < rows.size(); ++i) titles.insert(rows[i][1]);
    const auto expected = truth(word, c.truthQuery);
    EXPECT_GT(expected.size(), 200u) << "more than one search pages out";
    EXPECT_EQ(titles, expected);
    EXPECT_NE(o.err.find("----采集完成，已全覆盖（"), std::string::npos) << o.err;
  }
  // A Tencent key from the environment or keys.ini draws the outline; a refused one leaves it to
  // the service's own district search.
  struct OutlineCase {
    std::string service, city, env, outline;
  } outlineCases[] = {
      {"amap", "'稠城|990100'", "TESSARY_TENCENT_KEY=cli-outline", "腾讯地图"},
      {"baidu", "稠城", "TESSARY_KEYS_INI=" + file("keys.ini"), "百度地图"},
  };
  write("keys.ini", "[tencent]\nkey=bad-cli-outline\n");
  for (const OutlineCase& c : outlineCases) {
    SCOPED_TRACE(c.service);
    const std::string word = freshWord("餐厅", 300);
    Outcome o = cli("collect --service " + c.service + " --complete --city " + c.city + " --keyword " + word +
                        " --key " + key + " --rate 1000",
                    "", c.env);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(parseCsv(o.out).size() - 1, truth(word, "").size());
    EXPECT_NE(o.err.find("）（城市轮廓：" + c.outline + "）----"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("稠城：城市轮廓取自" + c.outline), std::string::npos) << o.err;
  }
  Outcome noKey = collect("--service amap --complete --city '稠城|990100' --keyword x");
  EXPECT_EQ(noKey.status, 2);
  EXPECT_NE(noKey.err.find("keys.ini的[amap]段"), std::string::npos) << noKey.err;
}

// A reply whose list of places is of the wrong kind, or a place in it without a position, is no
// empty page: the run ends with status 1 and says how many pages were malformed, never "已全覆盖",
// and --resume asks those pages again until every place is there, each once.
TEST_F(CollectCommandTest, MalformedRepliesFailTheirPagesAndAResumedRunCompletes) {
  const std::string key = "malformed-key";
  testing::configurePlaceKey(*sim_, key, "rate=0");
  struct Case {
    std::string name, service, area, fault;
    int places;
    std::string says;
  } cases[] = {
      {"amap search", "amap --api", "--city '合肥|340100'", "fault=shape&count=1", 200, "1个页面回复格式异常"},
      {"tencent search", "tencent", "--city 北京", "fault=badpoint&count=1", 45, "1个页面回复格式异常"},
      {"amap coverage", "amap --complete", "--city '稠城|990100'", "fault=shape&skip=2&count=2", 700,
       "2个页面回复格式异常"},
      {"baidu coverage", "baidu --complete", "--city 稠城", "fault=badpoint&skip=2&count=1", 700, "1个页面回复格式异常"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string word = freshWord("店", c.places), store = file(c.name + ".db");
    configureTag(*sim_, word, c.fault);
    const std::string command = "collect --service " + c.service + " " + c.area + " --keyword " + word + " --key " + key +
                                " --rate 1000 --store '" + store + "'";
    Outcome first = cli(command);
    EXPECT_EQ(first.status, 1) << first.err;
    EXPECT_NE(first.err.find(c.says), std::string::npos) << first.err;
    EXPECT_NE(first.err.find("回复格式异常："), std::string::npos) << "the log says what was wrong: " << first.err;
    EXPECT_EQ(first.err.find("已全覆盖"), std::string::npos) << first.err;

    Outcome resumed = cli("collect --service " + c.service.substr(0, c.service.find(' ')) + " --key " + key +
                          " --rate 1000 --store '" + store + "' --resume");
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    std::multiset<std::string> titles;
    auto rows = parseCsv(resumed.out);
    for (std::size_t i = 1; i < rows.size(); ++i) titles.insert(rows[i][1]);
    if (c.service.find("--complete") != std::string::npos) {
      std::multiset<std::string> truth;
      std::istringstream in(testing::placeSimGet(*sim_, "/mapsim/places/truth?keyword=" + urlEncode(word)));
      for (std::string line; std::getline(in, line);) truth.insert(line);
      EXPECT_EQ(titles, truth);
      EXPECT_NE(resumed.err.find("已全覆盖"), std::string::npos) << resumed.err;
    } else {
      EXPECT_EQ(titles.size(), static_cast<std::size_t>(c.places));
      EXPECT_EQ(std::set<std::string>(titles.begin(), titles.end()).size(), titles.size()) << "no place twice";
    }
  }
}

}  // namespace
}  // namespace tessary
