#include "coords/CoordinatePages.h"

#include "coords/CoordinateService.h"
#include "runs/Quota.h"

namespace tessary {

namespace {

// Tencent's "type" codes. Sogou, Mapbar and Sogou Mercator have no published formula.
constexpr CoordinateSource kTencentSources[] = {
    {1, "gps", "单选框_GPS坐标转腾讯坐标", CoordSystem::Wgs84},
    {2, "sogou", "单选框_搜狗经纬度转腾讯坐标", std::nullopt},
    {3, "baidu", "单选框_百度经纬度转腾讯坐标", CoordSystem::Bd09},
    {4, "mapbar", "单选框_图吧坐标转腾讯坐标", std::nullopt},
    {5, "google", "单选框_google高德坐标转腾讯坐标", CoordSystem::Gcj02},
    {6, "sogou-mercator", "单选框_sogou墨卡托转腾讯坐标", std::nullopt, true},
};

// Baidu's "from" codes: raw GPS and Google (GCJ-02).
constexpr CoordinateSource kBaiduSources[] = {
    {1, "gps", "单选框_原始坐标转百度坐标", CoordSystem::Wgs84},
    {3, "google", "单选框_谷歌坐标转百度坐标", CoordSystem::Gcj02},
};

// The address page takes the Tencent service's own coordinates and offers no choice.
constexpr CoordinateSource kGeocodingSources[] = {{0, nullptr, nullptr, CoordSystem::Gcj02}};

constexpr const char* kTencentKeyMissing = "请确保已正确输入坐标与腾讯密钥，若没有密钥可申请密钥！";
constexpr const char* kContinueConverting =
    "上次的转换没有完成，是否继续？\n\n是：接着上次转换，只发送等待中和失败的行\n否：重新开始，列表将被替换";
constexpr const char* kContinueGeocoding =
    "上次的解析没有完成，是否继续？\n\n是：接着上次解析，只发送等待中和失败的行\n否：重新开始，列表将被替换";

// The two conversion pages word their runs alike; the key they miss (the same text when the
// coordinates are missing), a converted row's state and the store's list are their own.
constexpr PageTexts conversionTexts(const char* keyMissing, const char* succeededState, const char* list) {
  return {{"编号", "待转换坐标", "转换后坐标", "状态"},
          "-----正在转换中-----",
          "-----转换完成！-----",
          "-----已停止转换-----",
          "等待转换",
          "转换完成！",
          keyMissing,
          succeededState,
          "转换结束",
          "正在转换，请先停止转换",
          list,
          "转换",
          keyMissing,
          kContinueConverting};
}

constexpr CoordinatePageRecord kPages[] = {
    {
        .page = CoordinatePage::TencentConversion,
        .name = "tencent",
        .service = tencentConversion,
        .baiduKey = false,
        .quota = "tencent-convert",
        .perDay = 6000,
        .sources = kTencentSources,
        .defaultSource = 5,
        .latFirst = true,
        .result = CellCoordinates{CoordSystem::Gcj02, true},
        .texts = conversionTexts(kTencentKeyMissing, "转换成功", "tencent-convert"),
    },
    {
        // The Baidu page has no status texts of its own and shares those of the Tencent page.
        .page = CoordinatePage::BaiduConversion,
        .name = "baidu",
        .service = baiduConversion,
        .baiduKey = true,
        .quota = "baidu-convert",
        .perDay = 5000,
        .sources = kBaiduSources,
        .defaultSource = 3,
        .latFirst = false,
        .result = CellCoordinates{CoordSystem::Bd09, false},
        .texts = conversionTexts("请确保已正确输入坐标与百度密钥，若无密钥可点申请密钥！", "完成", "baidu-convert"),
    },
    {
        .page = CoordinatePage::ReverseGeocoding,
        .name = nullptr,
        .service = reverseGeocoding,
        .baiduKey = false,
        .quota = "tencent-geocode",
        .perDay = 6000,
        .sources = kGeocodingSources,
        .defaultSource = 0,
        .latFirst = true,
        .result = std::nullopt,
        .texts = {{"编号", "待解析坐标", "解析地址", "状态"},
                  "-----正在解析-----",
                  "-----解析完成！-----",
                  "-----解析已停止-----",
                  "等待解析",
                  "解析完成",
                  "请先输入要解析的坐标",
                  "解析成功",
                  "解析结束",
                  "正在解析，请先停止解析",
                  "geocode",
                  "解析",
                  // Its own message names only the coordinates; the key is the Tencent one.
                  kTencentKeyMissing,
                  kContinueGeocoding},
    },
};

// The table is looked up by the enumeration's value.
constexpr bool inEnumerationOrder() {
  for (std::size_t i = 0; i < std::size(kPages); ++i)
    if (kPages[i].page != static_cast<CoordinatePage>(i)) return false;
  return true;
}
static_assert(inEnumerationOrder());

}  // namespace

const CoordinatePageRecord& coordinatePageRecord(CoordinatePage page) {
  return kPages[static_cast<std::size_t>(page)];
}

std::span<const CoordinatePageRecord> coordinatePages() {
  return kPages;
}

const PageTexts& pageTexts(CoordinatePage page) {
  return coordinatePageRecord(page).texts;
}

}  // namespace tessary
