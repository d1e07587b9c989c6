// The coordinate runs end to end against the simulator: texts, rows, requests, stop, clear
// and the failures a run meets on the way.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <utility>
#include <thread>

#include "coords/CoordinateRun.h"
#include "coords/CoordinateService.h"
#include "coords/OfflineConversion.h"
#include "coords/RecordingListener.h"
#include "coords/SimControl.h"
#include "geo/CellCoordinates.h"
#include "net/KeyPool.h"
#include "net/Pacer.h"
#include "net/TencentStatus.h"
#include "support/SimulatorTest.h"

namespace tessary {
namespace {

using testing::configureKey;
using testing::freshKey;
using testing::MapSim;
using testing::RecordingListener;
using testing::requestLog;
using namespace std::chrono_literals;

class CoordinateRunTest : public testing::SimulatorTest {
 protected:

  // Runs input to its end and returns the listener's rows.
  std::vector<Row> runToEnd(CoordinatePage page, const std::string& input, RunOptions options) {
    CoordinateRun run(page, listener_, freshStore());
    EXPECT_EQ(run.start(input, std::move(options)), "");
    EXPECT_TRUE(listener_.waitFinished());
    run.wait();
    EXPECT_EQ(listener_.rows(), run.rows()) << "the listener's list and the run's list differ";
    return listener_.rows();
  }

  static RunOptions withKey(const std::string& key, int code = 0) {
    RunOptions options;
    options.key = key;
    options.sourceCode = code;
    return options;
  }

  RecordingListener listener_;
};


TEST(CoordinateLines, TrimsDropsBlanksAndChecksTheForm) {
  EXPECT_EQ(inputLines(" 39.9,116.4 \r\n\r\n\t40,117\n  \n\r-1.5,2"),
            (std::vector<std::string>{"39.9,116.4", "40,117", "-1.5,2"}));
  EXPECT_EQ(inputLines("\xE3\x80\x80"
                       "1,2\xE3\x80\x80"),
            std::vector<std::string>{"1,2"});
  EXPECT_TRUE(inputLines(" \r\n\t\n").empty());
  // However many full-width blanks a pasted line carries.
  std::string blanks;
  for (int i = 0; i < 1000000; ++i) blanks += "\xE3\x80\x80";
  EXPECT_EQ(inputLines(blanks + "1,2" + blanks), std::vector<std::string>{"1,2"});

  struct Case {
    const char* line;
    const char* normalized;  // nullptr: not a coordinate
  } cases[] = {
      {"39.915,116.404", "39.915,116.404"},
      {"-33.8 , 151.2", "-33.8,151.2"},
      {"12958160.97,4825923.77", "12958160.97,4825923.77"},
      {"1,2&key=x", nullptr},
      {"39.9;116.4", nullptr},
      {"39.9,116.4,3", "39.9,116.4"},
      {"39.9,", nullptr},
      {"abc,def", nullptr},
      {"1e5,2", nullptr},
      {"--1,2", nullptr},
      {"1.2.3,4", nullptr},
  };
  for (const auto& c : cases) {
    auto got = normalizedCoordinate(c.line);
    if (c.normalized) {
      ASSERT_TRUE(got) << c.line;
      EXPECT_EQ(*got, c.normalized);
    } else {
      EXPECT_FALSE(got) << c.line;
    }
  }
}

TEST(CoordinateLines, ColumnsAsPastedAndWhyALineIsNoCoordinate) {
  struct Case {
    const char* line;
    bool latFirst;
    const char* coordinate;  // nullptr: none, for the state's reason
    const char* state;
  } cases[] = {
      {"39.9\t116.4", true, "39.9,116.4", nullptr},
      {"39.9   116.4", true, "39.9,116.4", nullptr},
      {"39.9\xE3\x80\x80 116.4", true, "39.9,116.4", nullptr},
      {"39.9\xEF\xBC\x8C" "116.4", true, "39.9,116.4", nullptr},
      {"39.9 , 116.4,天安门 广场", true, "39.9,116.4", nullptr},
      {"116.4\t39.9\t\t备注\t", false, "116.4,39.9", nullptr},
      {"39.9,200", true, "39.9,200", nullptr},  // the service judges a longitude
      {"12958160.97,4825923.77", true, nullptr, kLatitudeRangeState},
      {"39.9", true, nullptr, kMissingLongitudeState},
      {"116.4,", false, nullptr, kMissingLatitudeState},
      {"北京,39.9", true, nullptr, kNotANumberState},
      {"39.9,116.4E", true, nullptr, kNotANumberState},
      {"39.9;116.4", true, nullptr, kNotANumberState},
      {"116.4,39.9", true, nullptr, kSwappedState},
      {"39.9,116.4", false, nullptr, kSwappedState},
      {"95,116", true, nullptr, kLatitudeRangeState},
      {"-91,-91", true, nullptr, kLatitudeRangeState},
  };
  for (const auto& c : cases) {
    CoordinateLine got = readCoordinateLine(c.line, c.latFirst, true);
    EXPECT_EQ(got.coordinate, c.coordinate ? c.coordinate : "") << c.line;
    EXPECT_STREQ(got.state, c.state) << c.line;
  }
  // Metres (Sogou Mercator) have no latitude range.
  EXPECT_EQ(readCoordinateLine("12958160.97\t4825923.77", true, false).coordinate, "12958160.97,4825923.77");
  EXPECT_EQ(lineFields("a,,b\t"), (std::vector<std::string_view>{"a", "", "b"}));

  // Comments anywhere; a header only first, and only when neither of its first two columns is
  // a number.
  struct Input {
    std::vector<const char*> lines;
    std::vector<bool> rows;
    const char* header;
  } inputs[] = {
      {{"# 门店", "经度,纬度,名称", "116.4,39.9,a", "#", "经度,纬度"}, {false, false, true, false, true}, "经度,纬度,名称"},
      {{"lat lng", "39.9 116.4"}, {false, true}, "lat lng"},
      {{"39.9,116.4", "经度,纬度"}, {true, true}, ""},
      {{"北京,116.4", "39.9,116.4"}, {true, true}, ""},
      {{"#39.9,116.4"}, {false}, ""},
  };
  for (const auto& in : inputs) {
    RowLines sorter;
    std::vector<bool> rows;
    for (const char* line : in.lines) rows.push_back(sorter.take(line));
    EXPECT_EQ(rows, in.rows) << in.lines[0];
    EXPECT_EQ(sorter.header(), in.header) << in.lines[0];
  }
}

// A header and comments as a spreadsheet or a CSV file gives them: no rows, and the header goes
// with the run so that the same input continues it.
TEST_F(CoordinateRunTest, HeaderAndCommentsAreNoRowsAndTheHeaderStaysWithTheRun) {
  RunOptions options = withKey("");
  options.offline = true;
  const std::string input = "# 门店\r\n经度\t纬度\t名称\r\n116.404\t39.915\t天安门\r\n# 完\r\n116.5，40.1，二店\r\n";
  RunStore& store = freshStore();
  CoordinateRun run(CoordinatePage::BaiduConversion, listener_, store);
  ASSERT_EQ(run.start(input, options), "");
  ASSERT_TRUE(listener_.waitFinished());
  run.wait();
  auto rows = run.rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][1], "116.404\t39.915\t天安门") << "the line as given, columns and all";
  EXPECT_EQ(rows[0][3], kOfflineDoneState);
  EXPECT_EQ(rows[1][3], kOfflineDoneState);
  EXPECT_EQ(store.lastRun(pageTexts(CoordinatePage::BaiduConversion).list)->inputs["header"], "经度\t纬度\t名称");
  EXPECT_EQ(run.start("# 只有注释\n经度,纬度\n", options), pageTexts(CoordinatePage::BaiduConversion).missingInput);
}

TEST(CoordinateLines, TheHeaderNamesTheCoordinateColumnsInAnyOrder) {
  struct Case {
    const char* header;
    std::optional<std::pair<std::size_t, std::size_t>> lngLat;
  } cases[] = {
      {"名称\t经度\t纬度", std::pair<std::size_t, std::size_t>{1, 2}},
      {"LAT,Lng,name", std::pair<std::size_t, std::size_t>{1, 0}},
      {"编号，纬度(°)，经度（度）", std::pair<std::size_t, std::size_t>{2, 1}},
      {"x y", std::pair<std::size_t, std::size_t>{0, 1}},
      {"Longitude\tLatitude\t备注", std::pair<std::size_t, std::size_t>{0, 1}},
      {"名称\t地址", std::nullopt},
      {"经度\t名称", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto columns = coordinateColumns(c.header);
    ASSERT_EQ(columns.has_value(), c.lngLat.has_value()) << c.header;
    if (columns) {
      EXPECT_EQ(std::make_pair(columns->lng, columns->lat), *c.lngLat) << c.header;
    }
  }
  // In the page's order whatever the columns' order; a short line says what it lacks.
  const CoordinateColumns nameLngLat{1, 2};
  EXPECT_EQ(readCoordinateLine("店A\t116.404\t39.915", true, true, nameLngLat).coordinate, "39.915,116.404");
  EXPECT_EQ(readCoordinateLine("店A\t116.404\t39.915", false, true, nameLngLat).coordinate, "116.404,39.915");
  EXPECT_STREQ(readCoordinateLine("店A\t116.404", false, true, nameLngLat).state, kMissingLatitudeState);
  EXPECT_STREQ(readCoordinateLine("店A\t东经\t39.915", false, true, nameLngLat).state, kNotANumberState);
}

TEST_F(CoordinateRunTest, RowsPastedWithTheirHeaderConvertWhateverTheColumnOrder) {
  // Excel rows "名称 经度 纬度": offline and through the service, the columns the header names.
  const std::string input = "名称\t经度\t纬度\n店A\t116.404\t39.915\n店B\t114.158\t22.285\n";
  RunOptions offline = withKey("", 1);
  offline.offline = true;
  const std::string key = freshKey("header");
  for (const RunOptions& options : {offline, withKey(key, 1)}) {
    SCOPED_TRACE(options.offline ? "offline" : "online");
    // The same results as the coordinates alone, in the page's order, give.
    const auto plain = runToEnd(CoordinatePage::TencentConversion, "39.915,116.404\n22.285,114.158", options);
    const auto rows = runToEnd(CoordinatePage::TencentConversion, input, options);
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(plain.size(), 2u);
    EXPECT_EQ(rows[0][1], "店A\t116.404\t39.915");
    for (std::size_t r = 0; r < 2; ++r) {
      EXPECT_FALSE(rows[r][2].empty()) << rows[r][3];
      EXPECT_EQ(rows[r][2], plain[r][2]);
      EXPECT_EQ(rows[r][3], plain[r][3]);
    }
  }
}

TEST_F(CoordinateRunTest, MissingInputOrKeyRefusesToStartAndLeavesTheListAlone) {
  struct Case {
    CoordinatePage page;
    const char* input;
    const char* key;
    const char* message;
    int code = 0;
    bool offline = false;
  } cases[] = {
      {CoordinatePage::TencentConversion, "", "k", "请确保已正确输入坐标与腾讯密钥，若没有密钥可申请密钥！"},
      {CoordinatePage::TencentConversion, "", "", "请确保已正确输入坐标与腾讯密钥，若没有密钥可申请密钥！", 1, true},
      {CoordinatePage::TencentConversion, "39.9,116.4", "", kNoOfflineFormula, 2, true},
      {CoordinatePage::TencentConversion, "39.9,116.4", "k", kNoOfflineFormula, 4, true},
      {CoordinatePage::TencentConversion, "39.9,116.4", "k", kNoOfflineFormula, 6, true},
      {CoordinatePage::ReverseGeocoding, "39.9,116.4", "k", kNoOfflineAddresses, 0, true},
      {CoordinatePage::TencentConversion, "39.9,116.4", " ", "请确保已正确输入坐标与腾讯密钥，若没有密钥可申请密钥！"},
      {CoordinatePage::BaiduConversion, " \r\n ", "k", "请确保已正确输入坐标与百度密钥，若无密钥可点申请密钥！"},
      {CoordinatePage::BaiduConversion, "116.4,39.9", "", "请确保已正确输入坐标与百度密钥，若无密钥可点申请密钥！"},
      {CoordinatePage::ReverseGeocoding, "\n\n", "k", "请先输入要解析的坐标"},
      {CoordinatePage::ReverseGeocoding, "\xE3\x80\x80\r\n", "k", "请先输入要解析的坐标"},
      {CoordinatePage::ReverseGeocoding, "39.9,116.4", "", "请确保已正确输入坐标与腾讯密钥，若没有密钥可申请密钥！"},
  };
  for (const auto& c : cases) {
    RecordingListener listener;
    CoordinateRun run(c.page, listener, freshStore());
    listener.rowsAdded(0, {{"1", "kept", "", ""}});
    RunOptions options = withKey(c.key, c.code);
    options.offline = c.offline;
    EXPECT_EQ(run.start(c.input, options), c.message);
    EXPECT_FALSE(run.running());
    EXPECT_EQ(listener.rows().size(), 1u);
    EXPECT_EQ(listener.clears(), 0);
    EXPECT_TRUE(listener.statuses().empty());
    EXPECT_EQ(run.status(), "0");
  }
}

// Offline: the same rows and texts as a run through the service, converted here; no key
// needed and none used.
TEST_F(CoordinateRunTest, OfflineConversionNeedsNoKeyAndSendsNothing) {
  RunOptions google;  // no key at all
  google.offline = true;
  auto rows = runToEnd(CoordinatePage::BaiduConversion, "116.404,39.915", google);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][3], "完成（离线）");
  // Longitude first, as the Baidu page writes it; 6 places, as the services answer.
  EXPECT_EQ(rows[0][2], "116.410369,39.921337");
  EXPECT_EQ(listener_.statuses().back(), "-----转换完成！-----");
  EXPECT_EQ(listener_.notices(), std::vector<std::string>{"转换完成！"});

  const std::string key = freshKey("offline");
  RunOptions gps = withKey(key, 1);
  gps.offline = true;
  rows = runToEnd(CoordinatePage::TencentConversion, "39.915,116.404\nabc\n95,116\n 22.285 , 114.158", gps);
  EXPECT_EQ(rows, (std::vector<Row>{{"1", "39.915,116.404", "39.916404,116.410244", "完成（离线）"},
                                    {"2", "abc", "", "不是数字"},
                                    {"3", "95,116", "", "纬度超出范围"},
                                    {"4", "22.285 , 114.158", "22.285,114.158", "完成（离线）"}}));
  EXPECT_TRUE(requestLog(*sim_, key).empty());
  // Lines without a result keep it from claiming completion, as they do online.
  EXPECT_EQ(listener_.statuses().back(), "-----转换结束，2行未成功-----");
  EXPECT_EQ(listener_.events(), (std::vector<RunEvent>{{RunEvent::Kind::RowRefused, "", "", 0, 2, 2, "不是数字"},
                                                       {RunEvent::Kind::RowRefused, "", "", 0, 3, 3, "纬度超出范围"}}));
}

// An offline run written to the store goes on like any other: offline again, with no key,
// converting only the rows it had not reached.
TEST_F(CoordinateRunTest, AStoppedOfflineRunGoesOnOfflineWithOnlyTheRowsStillToDo) {
  std::string input;
  for (int i = 0; i < 2500; ++i) input += "3" + std::to_string(i % 10) + ".5,11" + std::to_string(i % 10) + ".25\n";
  RunOptions options;
  options.sourceCode = 1;
  options.offline = true;
  RunStore& store = freshStore();
  RecordingListener first;
  CoordinateRun run(CoordinatePage::TencentConversion, first, store);
  first.onRowChanged = [&](std::size_t changes) {
    if (changes == 1000) run.stop();
  };
  ASSERT_EQ(run.start(input, options), "");
  ASSERT_TRUE(first.waitFinished());
  run.wait();
  ASSERT_TRUE(first.stopped());
  EXPECT_EQ(first.statuses().back(), "-----已停止转换-----");
  std::size_t converted = 0;
  for (const auto& job : run.jobs()) converted += job.succeeded();
  ASSERT_GE(converted, 1000u);
  ASSERT_LT(converted, 2500u);
  EXPECT_TRUE(run.canContinue(input, 1, true));
  EXPECT_FALSE(run.canContinue(input, 1, false)) << "online: a new run";

  RecordingListener second;
  CoordinateRun resumed(CoordinatePage::TencentConversion, second, store);
  ASSERT_TRUE(resumed.hasUnfinishedRun());
  ASSERT_EQ(resumed.resume(RunOptions{}), "") << "no key needed";
  ASSERT_TRUE(second.waitFinished());
  resumed.wait();
  EXPECT_EQ(second.changes(), 2500u - converted) << "a converted row is not converted again";
  EXPECT_EQ(second.rowProgressSeen().front().done, converted);
  EXPECT_EQ(second.rowProgressSeen().back().done, 2500u);
  auto jobs = resumed.jobs();
  ASSERT_EQ(jobs.size(), 2500u);
  for (const auto& job : jobs) EXPECT_EQ(job.state, "完成（离线）") << job.serial;
  EXPECT_EQ(second.statuses().back(), "-----转换完成！-----");
  EXPECT_EQ(second.notices(), std::vector<std::string>{"转换完成！"});
  EXPECT_FALSE(resumed.hasUnfinishedRun());
}

TEST_F(CoordinateRunTest, EachSourceChoiceSendsItsCodeWithTheQueryPiecesInOrder) {
  for (CoordinatePage page : {CoordinatePage::TencentConversion, CoordinatePage::BaiduConversion}) {
    for (const CoordinateSource& choice : coordinatePageRecord(page).sources) {
      std::string key = freshKey();
      RecordingListener listener;
      CoordinateRun run(page, listener, freshStore());
      const bool tencent = page == CoordinatePage::TencentConversion;
      ASSERT_EQ(run.start(tencent ? "39.9,116.4" : "116.4,39.9", withKey(key, choice.code)), "");
      run.wait();
      auto log = requestLog(*sim_, key);
      ASSERT_EQ(log.size(), 1u) << choice.name;
      std::string code = std::to_string(choice.code);
      std::string expected =
          page == CoordinatePage::TencentConversion
              ? "/ws/coord/v1/translate?locations=39.9%2C116.4&type=" + code + "&key=" + key
              : "/geoconv/v1/?coords=116.4%2C39.9&from=" + code + "&to=5&ak=" + key + "&callback=BMap._rd._cbk14213";
      EXPECT_EQ(log[0], expected) << choice.name;
    }
  }
  // The window opens with Tencent type 5 and Baidu from 3 selected.
  EXPECT_EQ(coordinatePageRecord(CoordinatePage::TencentConversion).defaultSource, 5);
  EXPECT_EQ(coordinatePageRecord(CoordinatePage::BaiduConversion).defaultSource, 3);

  std::string key = freshKey();
  RecordingListener listener;
  CoordinateRun run(CoordinatePage::ReverseGeocoding, listener, freshStore());
  ASSERT_EQ(run.start("39.9,116.4", withKey(key)), "");
  run.wait();
  EXPECT_EQ(requestLog(*sim_, key),
            std::vector<std::string>{"/ws/geocoder/v1/?location=39.9%2C116.4&key=" + key + "&get_poi=1"});
}

TEST_F(CoordinateRunTest, KeyTextCannotAddQueryParameters) {
  // The key travels percent-encoded: "&type=1" inside it stays part of the key.
  std::string key = freshKey("k") + "&type=1";
  auto rows = runToEnd(CoordinatePage::TencentConversion, "39.9,116.4", withKey(key));
  auto log = requestLog(*sim_, key);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("&type=5&key=" + urlEncode(key)), std::string::npos) << log[0];
  EXPECT_EQ(rows[0][2], "39.900000,116.400000") << "type 5 leaves the point unchanged";
}

TEST_F(CoordinateRunTest, TencentConversionRunFillsRowsInInputOrder) {
  std::string key = freshKey();
  auto rows =
      runToEnd(CoordinatePage::TencentConversion, " 39.9,116.4 \r\n\r\n40.1, 116.5\r\n1,2&key=x\r\n", withKey(key, 1));
  EXPECT_EQ(rows, (std::vector<Row>{
                      {"1", "39.9,116.4", "39.901000,116.402000", "转换成功"},
                      {"2", "40.1, 116.5", "40.101000,116.502000", "转换成功"},
                      {"3", "1,2&key=x", "", "不是数字"},
                  }));
  // The line that is no coordinate keeps the run from claiming completion.
  EXPECT_EQ(listener_.statuses(), (std::vector<std::string>{"-----正在转换中-----", "-----转换结束，1行未成功-----"}));
  EXPECT_EQ(listener_.notices(), std::vector<std::string>{"转换结束，1行未成功"});
  EXPECT_EQ(listener_.events(), (std::vector<RunEvent>{{RunEvent::Kind::RowRefused, "", "", 0, 3, 3, "不是数字"}}));
  EXPECT_FALSE(listener_.stopped());
  EXPECT_EQ(requestLog(*sim_, key).size(), 1u) << "both good lines travel in one request";
}

TEST_F(CoordinateRunTest, BaiduConversionRunKeepsLongitudeFirst) {
  std::string key = freshKey();
  auto rows = runToEnd(CoordinatePage::BaiduConversion, "116.4,39.9\n117,40\nx", withKey(key, 1));
  EXPECT_EQ(rows, (std::vector<Row>{
                      {"1", "116.4,39.9", "116.407500000,39.907000000", "完成"},
                      {"2", "117,40", "117.007500000,40.007000000", "完成"},
                      {"3", "x", "", "不是数字"},
                  }));
  EXPECT_EQ(listener_.statuses(), (std::vector<std::string>{"-----正在转换中-----", "-----转换结束，1行未成功-----"}));
}

TEST_F(CoordinateRunTest, ReverseGeocodingTakesThePointsAddressNotASurroundingPlace) {
  std::string key = freshKey();
  auto rows = runToEnd(CoordinatePage::ReverseGeocoding, "39.9,116.4\n31.23,121.47", withKey(key));
  EXPECT_EQ(rows, (std::vector<Row>{
                      {"1", "39.9,116.4", "模拟市坐标路39.9000,116.4000号", "解析成功"},
                      {"2", "31.23,121.47", "模拟市坐标路31.2300,121.4700号", "解析成功"},
                  }));
  EXPECT_EQ(listener_.statuses(), (std::vector<std::string>{"-----正在解析-----", "-----解析完成！-----"}));
  EXPECT_EQ(listener_.notices(), std::vector<std::string>{"解析完成"});
  EXPECT_EQ(requestLog(*sim_, key).size(), 2u) << "one point per request";
}

TEST_F(CoordinateRunTest, NewRunReplacesTheListAndNumbersFromOne) {
  std::string key = freshKey();
  CoordinateRun run(CoordinatePage::TencentConversion, listener_, freshStore());
  ASSERT_EQ(run.start("1,1\n2,2\n3,3", withKey(key)), "");
  ASSERT_TRUE(listener_.waitFinished(1));
  ASSERT_EQ(run.start("4,4", withKey(key)), "");
  ASSERT_TRUE(listener_.waitFinished(2));
  run.wait();
  EXPECT_EQ(listener_.rows(), (std::vector<Row>{{"1", "4,4", "4.000000,4.000000", "转换成功"}}));
  EXPECT_EQ(run.rows(), listener_.rows());
}

TEST_F(CoordinateRunTest, LongListGoesInBatchesOfAHundred) {
  std::string key = freshKey();
  std::string input;
  for (int i = 0; i < 250; ++i) input += std::to_string(i % 80) + ".5," + std::to_string(i % 80) + ".25\n";
  for (CoordinatePage page : {CoordinatePage::TencentConversion, CoordinatePage::BaiduConversion}) {
    RecordingListener listener;
    CoordinateRun run(page, listener, freshStore());
    std::string pageKey = key + (page == CoordinatePage::BaiduConversion ? "b" : "t");
    ASSERT_EQ(run.start(input, withKey(pageKey)), "");
    run.wait();
    auto rows = listener.rows();
    ASSERT_EQ(rows.size(), 250u);
    for (const auto& row : rows) EXPECT_NE(row[2], "") << row[0];
    EXPECT_EQ(rows[249][0], "250");
    EXPECT_EQ(requestLog(*sim_, pageKey).size(), 3u);
  }
}

TEST_F(CoordinateRunTest, OneRejectedLineInABatchCostsTheOthersNothing) {
  struct Case {
    CoordinatePage page;
    const char* input;
    const char* badState;
  } cases[] = {
      {CoordinatePage::TencentConversion, "39.9,116.4\n39.9,200\n40,117", "locations参数错误"},
      {CoordinatePage::BaiduConversion, "116.4,39.9\n200,39.9\n117,40", "坐标错误"},
  };
  for (const auto& c : cases) {
    std::string key = freshKey();
    configureKey(*sim_, key, "rate=0");  // the count below is of the lines, not of over-limit replies
    RecordingListener listener;
    CoordinateRun run(c.page, listener, freshStore());
    ASSERT_EQ(run.start(c.input, withKey(key)), "");
    run.wait();
    auto rows = listener.rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_NE(rows[0][2], "");
    EXPECT_EQ(rows[1][2], "");
    EXPECT_EQ(rows[1][3], c.badState);
    EXPECT_NE(rows[2][2], "");
    EXPECT_EQ(requestLog(*sim_, key).size(), 4u) << "the batch, then each line on its own";
    EXPECT_EQ(listener.notices(), std::vector<std::string>{"转换结束，1行未成功"});
    ASSERT_EQ(listener.events().size(), 1u);
    EXPECT_EQ(listener.events()[0].text(), std::string("第2行：") + c.badState);
  }
}

TEST_F(CoordinateRunTest, PassingFaultsAreRetriedAndOnlyWhatFailsForGoodShowsItsMessage) {
  struct Fault {
    const char* options;
    std::string state;
  } faults[] = {
      {"fault=slow&slowMs=3000", "712 服务器未响应!"},
      {"fault=cut", "713 读取数据失败!"},
      {"fault=http500", "服务器返回错误(HTTP 500)"},
      {"fault=garbage", "服务器回复无法识别"},
  };
  for (CoordinatePage page :
       {CoordinatePage::TencentConversion, CoordinatePage::BaiduConversion, CoordinatePage::ReverseGeocoding}) {
    for (const auto& fault : faults) {
      SCOPED_TRACE(std::string(pageTexts(page).running) + " " + fault.options);
      if (fault.state.starts_with("712") && page != CoordinatePage::ReverseGeocoding) continue;  // one is enough
      RunOptions options;
      options.batchSize = 1;
      options.timeouts.receiveMs = 500;

      // Three of the first tries fail: the retries bring every row home. No per-second limit:
      // unpaced retries must not meet over-limit replies, which a slow machine makes likely.
      options.key = freshKey();
      configureKey(*sim_, options.key, std::string(fault.options) + "&count=3&rate=0");
      RecordingListener passing;
      CoordinateRun run(page, passing, freshStore());
      ASSERT_EQ(run.start("30,60\n31,61\n32,62", options), "");
      ASSERT_TRUE(passing.waitFinished());
      run.wait();
      for (const auto& job : run.jobs()) EXPECT_TRUE(job.succeeded()) << job.state;

      // A line whose every try fails shows the message; the run completes. Five tries: the
      // first, three retries, and one more once everything else is done.
      options.key = freshKey();
      configureKey(*sim_, options.key, std::string(fault.options) + "&count=5&rate=0");
      RecordingListener failing;
      CoordinateRun lost(page, failing, freshStore());
      ASSERT_EQ(lost.start("30,60", options), "");
      ASSERT_TRUE(failing.waitFinished());
      lost.wait();
      EXPECT_EQ(failing.rows(), (std::vector<Row>{{"1", "30,60", "", fault.state}}));
      EXPECT_EQ(requestLog(*sim_, options.key).size(), 5u);
      EXPECT_EQ(failing.statuses().back(), std::string("-----") + pageTexts(page).ended + "，1行未成功-----");
      EXPECT_EQ(failing.events(), (std::vector<RunEvent>{{RunEvent::Kind::RequestFailed, "", "", 0, 1, 1, fault.state}}));
      EXPECT_TRUE(lost.hasUnfinishedRun()) << "a row whose request failed is asked again when the run goes on";
    }
  }
}

TEST_F(CoordinateRunTest, ReplyInAnotherLayoutGivesNoResultAndSaysSo) {
  // The patterns read the services' exact layout; a reply laid out otherwise must not leave
  // "query ok" beside an empty result.
  struct Case {
    CoordinatePage page;
    const char* state;
  } cases[] = {
      {CoordinatePage::TencentConversion, "服务器回复无法识别"},
      {CoordinatePage::BaiduConversion, "坐标错误"},
  };
  for (const auto& c : cases) {
    std::string key = freshKey();
    configureKey(*sim_, key, "fault=layout");
    RecordingListener listener;
    CoordinateRun run(c.page, listener, freshStore());
    ASSERT_EQ(run.start("30,60\n31,61", withKey(key)), "");
    run.wait();
    for (const auto& row : listener.rows()) {
      EXPECT_EQ(row[2], "");
      EXPECT_EQ(row[3], c.state);
    }
    for (const auto& job : run.jobs()) EXPECT_FALSE(job.succeeded());
  }
}

TEST_F(CoordinateRunTest, OverLimitRepliesAreAskedAgainAndNeverCountAsFailures) {
  std::string key = freshKey();
  configureKey(*sim_, key, "fault=ratelimit&count=2");
  auto rows = runToEnd(CoordinatePage::TencentConversion, "30,110\n31,111", withKey(key));
  EXPECT_EQ(rows[0][3], "转换成功");
  EXPECT_EQ(rows[1][3], "转换成功");
  EXPECT_EQ(requestLog(*sim_, key).size(), 3u);

  // The service's own limit, below the pace: the pace slows down and every row arrives.
  Pacer::setAllPaced(true);
  key = freshKey();
  configureKey(*sim_, key, "rate=2");
  RecordingListener limited;
  CoordinateRun geocode(CoordinatePage::ReverseGeocoding, limited, freshStore());
  ASSERT_EQ(geocode.start("30,110\n31,111\n32,112\n33,113\n34,114\n35,115", withKey(key)), "");
  geocode.wait();
  for (const auto& row : limited.rows()) EXPECT_EQ(row[3], "解析成功") << row[0];
}

// A service that answers "too fast" to everything fails no row, however long it goes on: the
// status box says so once, and only a stop ends the asking, with every row still to do.
TEST_F(CoordinateRunTest, AServiceThatAlwaysSaysTooFastFailsNoRowAndAStopEndsTheAsking) {
  for (CoordinatePage page :
       {CoordinatePage::TencentConversion, CoordinatePage::BaiduConversion, CoordinatePage::ReverseGeocoding}) {
    SCOPED_TRACE(pageTexts(page).running);
    RunOptions options = withKey(freshKey() + "-t9uv");
    options.batchSize = 1;
    options.rate = 1000;  // so that the key's slowdowns follow each other quickly
    configureKey(*sim_, options.key, "fault=ratelimit");
    RecordingListener listener;
    CoordinateRun run(page, listener, freshStore());
    ASSERT_EQ(run.start("30,80\n31,81\n32,82", options), "");
    const std::string told = std::string("密钥(尾号t9uv)") + kKeptTooFast;
    ASSERT_TRUE(listener.waitStatus(told));
    const std::size_t asked = requestLog(*sim_, options.key).size();
    bool asking = false;
    for (int i = 0; i < 6000 && !asking; ++i) {
      std::this_thread::sleep_for(10ms);
      asking = requestLog(*sim_, options.key).size() > asked;
    }
    EXPECT_TRUE(asking) << "still asking after saying so";
    run.stop();
    ASSERT_TRUE(listener.waitFinished());
    run.wait();
    EXPECT_TRUE(listener.stopped());
    EXPECT_EQ(listener.statuses().back(), pageTexts(page).stopped);
    auto statuses = listener.statuses();
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), told), 1) << "said once";
    for (const auto& row : listener.rows()) EXPECT_EQ(row[3], pageTexts(page).waiting);
    EXPECT_EQ(listener.events(), std::vector<RunEvent>{}) << "nothing failed";
    EXPECT_TRUE(run.hasUnfinishedRun());
  }
}

TEST_F(CoordinateRunTest, AKeyPoolCarriesTheRunPastARefusedKeyAndAUsedUpQuota) {
  // One key refused outright, one whose daily quota runs out after two requests, one good. The
  // test runs unpaced, so the good key meets the service's per-second limit: its over-limit
  // replies slow it down and are asked again, and never fail a row.
  for (CoordinatePage page : {CoordinatePage::ReverseGeocoding, CoordinatePage::BaiduConversion}) {
    SCOPED_TRACE(pageTexts(page).running);
    const std::string refused = freshKey("bad") + "wxyz", quota = freshKey() + "-q9rs", good = freshKey();
    configureKey(*sim_, quota, "quota=2");
    RunOptions options = withKey(refused + "；" + quota + ", " + good);
    options.batchSize = 1;
    std::string input;
    for (int i = 0; i < 12; ++i) input += std::to_string(30 + i) + "," + std::to_string(110 + i) + "\n";
    if (page == CoordinatePage::BaiduConversion) input = "110,30\n111,31\n112,32\n113,33\n114,34\n115,35";
    RecordingListener listener;
    CoordinateRun run(page, listener, freshStore());
    ASSERT_EQ(run.start(input, options), "");
    ASSERT_TRUE(listener.waitFinished());
    run.wait();
    for (const auto& job : run.jobs()) EXPECT_TRUE(job.succeeded()) << job.serial << " " << job.state;
    auto statuses = listener.statuses();
    const bool baidu = page == CoordinatePage::BaiduConversion;
    for (const std::string& dropped :
         {"密钥(尾号wxyz)已停用：" + std::string(baidu ? "APP不存在，AK有误请检查再重试" : "key格式错误"),
          "密钥(尾号q9rs)已停用：" + std::string(baidu ? "天配额超限，限制访问" : "此key每日调用量已达到上限")})
      EXPECT_NE(std::find(statuses.begin(), statuses.end(), dropped), statuses.end()) << dropped;
    EXPECT_EQ(statuses.back(), pageTexts(page).completed);
    for (const auto& text : statuses) EXPECT_EQ(text.find(quota), std::string::npos) << "a key shown whole";
    EXPECT_GE(requestLog(*sim_, good).size(), 1u);
  }
}

TEST_F(CoordinateRunTest, WhenNoKeyIsLeftTheRunEndsEarlyAndSaysWhy) {
  struct Case {
    CoordinatePage page;
    const char* reason;
  } cases[] = {
      {CoordinatePage::TencentConversion, "key格式错误"},
      {CoordinatePage::BaiduConversion, "APP不存在，AK有误请检查再重试"},
      {CoordinatePage::ReverseGeocoding, "key格式错误"},
  };
  for (const auto& c : cases) {
    std::string key = freshKey("bad");
    RecordingListener listener;
    CoordinateRun run(c.page, listener, freshStore());
    RunOptions options = withKey(key);
    options.batchSize = 2;
    ASSERT_EQ(run.start("30,80\n31,81\n32,82\n33,83\nnot a point", options), "");
    run.wait();
    auto rows = listener.rows();
    ASSERT_EQ(rows.size(), 5u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(rows[i][3], pageTexts(c.page).waiting) << "left for a later run";
    EXPECT_EQ(rows[4][3], "不是数字");
    const std::string text = "没有可用的密钥(尾号" + keyTail(key) + ")，已停止：" + std::string(c.reason);
    EXPECT_EQ(listener.statuses().back(), "-----" + text + "-----");
    EXPECT_EQ(listener.notices(), std::vector<std::string>{text + "。请换用其他密钥后，可继续" +
                                                                    (c.page == CoordinatePage::ReverseGeocoding ? "解析" : "转换")});
    EXPECT_TRUE(listener.stopped());
  }
}

// The replies would take 30 s; the run ends long before them. bench_stop measures how soon.
TEST_F(CoordinateRunTest, StopEndsTheRunWhileSeveralTransfersAreStillOpen) {
  for (CoordinatePage page :
       {CoordinatePage::TencentConversion, CoordinatePage::BaiduConversion, CoordinatePage::ReverseGeocoding}) {
    std::string key = freshKey();
    configureKey(*sim_, key, "fault=slow&slowMs=30000");
    RecordingListener listener;
    CoordinateRun run(page, listener, freshStore());
    RunOptions options = withKey(key);
    options.batchSize = 1;
    ASSERT_EQ(run.start("30,80\n31,81\n32,82\n33,83", options), "");
    for (int i = 0; i < 6000 && requestLog(*sim_, key).size() < 3; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_GE(requestLog(*sim_, key).size(), 3u) << "several requests in flight";
    run.stop();
    ASSERT_TRUE(listener.waitFinished(1, 20s)) << "the run waited for the server";
    EXPECT_TRUE(listener.stopped());
    EXPECT_EQ(listener.statuses().back(), pageTexts(page).stopped);
    EXPECT_TRUE(listener.notices().empty());
    for (const auto& row : listener.rows()) EXPECT_EQ(row[3], pageTexts(page).waiting);
    run.wait();
  }
}

TEST_F(CoordinateRunTest, ClearDuringARunStopsItThenEmptiesTheList) {
  std::string key = freshKey();
  configureKey(*sim_, key, "fault=slow&slowMs=30000");
  CoordinateRun run(CoordinatePage::TencentConversion, listener_, freshStore());
  ASSERT_EQ(run.start("30,110\n31,111", withKey(key)), "");
  for (int i = 0; i < 6000 && requestLog(*sim_, key).empty(); ++i) std::this_thread::sleep_for(10ms);
  std::thread clearing([&] { run.clear(); });
  EXPECT_TRUE(listener_.waitFinished(1, 20s)) << "the run waited for the server";
  clearing.join();
  EXPECT_FALSE(run.running());
  EXPECT_TRUE(run.rows().empty());
  EXPECT_TRUE(listener_.rows().empty());
  EXPECT_EQ(listener_.statuses().back(), "-----已停止转换-----");

  run.clear();  // idle: just empties
  EXPECT_TRUE(listener_.rows().empty());
}

TEST_F(CoordinateRunTest, ALatitudeOutOfRangeSaysTheColumnsMayBeSwappedWithoutAsking) {
  std::string key = freshKey();
  auto rows = runToEnd(CoordinatePage::TencentConversion, "116.4,39.9\n117.2,31.8\n39.9,200", withKey(key));
  EXPECT_EQ(rows[0][3], kSwappedState);
  EXPECT_EQ(rows[1][3], kSwappedState);
  EXPECT_EQ(rows[2][3], "locations参数错误") << "a latitude in range: the service judges the longitude";
  EXPECT_EQ(requestLog(*sim_, key).size(), 1u);
}

// The coordinates a request of the log carried, as the service got them.
std::vector<std::string> coordinatesSent(const std::string& target) {
  std::size_t at = target.find("ocation");
  at = at == std::string::npos ? target.find("coords=") : target.find('=', at);
  std::string value = target.substr(target.find('=', at) + 1);
  value = value.substr(0, value.find('&'));
  std::vector<std::string> out;
  std::string one;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value.compare(i, 3, "%2C") == 0) {
      one += ',';
      i += 2;
    } else if (value.compare(i, 3, "%3B") == 0) {
      out.push_back(std::exchange(one, {}));
      i += 2;
    } else {
      one += value[i];
    }
  }
  out.push_back(one);
  return out;
}

TEST_F(CoordinateRunTest, AStoppedRunGoesOnWithOnlyTheRowsStillToDo) {
  std::string input;
  for (int i = 0; i < 300; ++i) input += "3" + std::to_string(i / 100) + "." + std::to_string(100 + i % 100) + ",40.5\n";
  input += "not a point\n";
  for (CoordinatePage page :
       {CoordinatePage::TencentConversion, CoordinatePage::BaiduConversion, CoordinatePage::ReverseGeocoding}) {
    SCOPED_TRACE(pageTexts(page).running);
    RunOptions options = withKey(freshKey());
    options.batchSize = 10;
    configureKey(*sim_, options.key, "latency=40&rate=0");
    RunStore& store = freshStore();
    RecordingListener first;
    CoordinateRun run(page, first, store);
    // Pressed from inside the run, so that it is certainly still going.
    std::string secondPress;
    first.onRowChanged = [&](std::size_t changes) {
      if (changes == 1) secondPress = run.start(input, options);
      if (changes == 40) run.stop();
    };
    ASSERT_EQ(run.start(input, options), "");
    ASSERT_TRUE(first.waitFinished());
    run.wait();
    EXPECT_EQ(secondPress, pageTexts(page).alreadyRunning) << "a second press does not restart it";
    ASSERT_TRUE(first.stopped());
    EXPECT_TRUE(run.canContinue(input, 0));
    EXPECT_FALSE(run.canContinue(input + "1,1", 0)) << "other lines: a new run";
    std::set<std::string> done;
    for (const auto& job : run.jobs())
      if (job.succeeded()) done.insert(job.source);
    ASSERT_LT(done.size(), 300u);
    const std::size_t asked = requestLog(*sim_, options.key).size();

    // A new run object on the same store, as after the window was opened again.
    RecordingListener second;
    CoordinateRun resumed(page, second, store);
    ASSERT_TRUE(resumed.hasUnfinishedRun());
    ASSERT_EQ(resumed.resume(options), "");
    ASSERT_TRUE(second.waitFinished());
    resumed.wait();
    auto log = requestLog(*sim_, options.key);
    std::size_t sent = 0;
    for (std::size_t i = asked; i < log.size(); ++i) {
      for (const auto& coordinate : coordinatesSent(log[i])) {
        EXPECT_EQ(done.count(coordinate), 0u) << coordinate << " was sent again";
        ++sent;
      }
    }
    EXPECT_EQ(sent, 300 - done.size());
    auto jobs = resumed.jobs();
    ASSERT_EQ(jobs.size(), 301u);
    for (std::size_t i = 0; i < 300; ++i) {
      EXPECT_EQ(jobs[i].serial, std::to_string(i + 1));
      EXPECT_TRUE(jobs[i].succeeded()) << jobs[i].state;
    }
    EXPECT_EQ(jobs[300].state, "不是数字");
    EXPECT_EQ(second.rowProgressSeen().back().done, 301u);
    EXPECT_EQ(second.rowProgressSeen().back().total, 301u);
    EXPECT_FALSE(resumed.hasUnfinishedRun());
  }
}

TEST(CoordinateReplies, EachServiceSortsItsReplies) {
  struct Case {
    ReplyVerdict (*classify)(const std::string&);
    std::string body;
    ReplyKind kind;
  } cases[] = {
      {classifyTencentReply, "{\n    \"status\": 0,\n    \"message\": \"query ok\"\n}", ReplyKind::Good},
      {classifyTencentReply, "{\n    \"status\": 310,\n    \"message\": \"请求参数信息有误\"\n}", ReplyKind::Good},
      {classifyTencentReply, "{\"status\": 120, \"message\": \"此key每秒请求量已达到上限\"}", ReplyKind::OverLimit},
      {classifyTencentReply, "{\"status\": 121, \"message\": \"此key每日调用量已达到上限\"}", ReplyKind::QuotaUsedUp},
      {classifyTencentReply, "{\"status\": 110, \"message\": \"请求来源未被授权\"}", ReplyKind::KeyRefused},
      {classifyTencentReply, "{\"status\": 311, \"message\": \"key格式错误\"}", ReplyKind::KeyRefused},
      {classifyTencentReply, "<html>502 Bad Gateway</html>", ReplyKind::Unreadable},
      {classifyBaiduConversionReply, "cb&&cb({\"status\":0,\"result\":[]})", ReplyKind::Good},
      {classifyBaiduConversionReply, "cb&&cb({\"status\":24,\"message\":\"coords格式非法\"})", ReplyKind::Good},
      {classifyBaiduConversionReply, "{\"status\":401,\"message\":\"并发\"}", ReplyKind::OverLimit},
      {classifyBaiduConversionReply, "{\"status\":302,\"message\":\"天配额超限，限制访问\"}", ReplyKind::QuotaUsedUp},
      {classifyBaiduConversionReply, "{\"status\":200,\"message\":\"APP不存在\"}", ReplyKind::KeyRefused},
      {classifyBaiduConversionReply, "\x01\x02 maintenance", ReplyKind::Unreadable},
  };
  for (const auto& c : cases) EXPECT_EQ(c.classify(c.body).kind, c.kind) << c.body;
  EXPECT_EQ(classifyTencentReply("{\"status\": 121, \"message\": \"\\u4e0a\"}").reason, "上");
}

}  // namespace
}  // namespace tessary
