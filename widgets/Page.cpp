#include "widgets/Page.h"

#include "ui_MainWindow.h"

namespace tessary::app {
namespace {

using Form = Ui::MainWindow;  // the generated form

const PageRecord kPages[] = {
    {
        .page = Page::CollectPlaces,
        .coordinates = std::nullopt,
        .columnWidths = {40, 200, 150, 150, 100, 100},
        .list = &Form::超级列表框_坐标拾取,
        .status = &Form::编辑框_状态,
        .start = &Form::按钮_开始采集,
        .stop = &Form::按钮_停止采集,
        .clear = &Form::按钮_清空,
        .exportList = &Form::按钮_导出Excel,
        .map = &Form::按钮_地图预览,
    },
    {
        .page = Page::BaiduConvert,
        .coordinates = CoordinatePage::BaiduConversion,
        .columnWidths = {50, 200, 200, 200},
        .list = &Form::超级列表框_百度坐标转换结果,
        .status = &Form::编辑框_状态_百度坐标转换,
        .start = &Form::按钮_开始转换_百度坐标,
        .stop = &Form::按钮_停止转换_百度坐标,
        .clear = &Form::按钮_清空_腾讯地图2,
        .exportList = &Form::按钮_导出Excel3,
        .map = &Form::按钮_地图预览_百度坐标,
        .importList = &Form::按钮_导入坐标_腾讯地图2,
        .input = &Form::编辑框_百度待转换坐标,
        .sources = &Form::分组框11,
        .offline = &Form::复选框_离线转换_百度坐标,
    },
    {
        .page = Page::TencentConvert,
        .coordinates = CoordinatePage::TencentConversion,
        .columnWidths = {50, 200, 200, 200},
        .list = &Form::超级列表框_腾讯坐标转换结果,
        .status = &Form::编辑框_状态_腾讯坐标转换,
        .start = &Form::按钮_开始转换_腾讯地图,
        .stop = &Form::按钮_停止转换_腾讯地图,
        .clear = &Form::按钮_清空_腾讯地图,
        // An export button that does nothing would look broken; it exports its page like the others.
        .exportList = &Form::按钮_导出Excel1,
        .map = &Form::按钮_地图预览_腾讯坐标,
        .importList = &Form::按钮_导入坐标_腾讯地图,
        .input = &Form::编辑框_腾讯待转换坐标,
        .sources = &Form::分组框3,
        .offline = &Form::复选框_离线转换_腾讯坐标,
    },
    {
        .page = Page::ResolveAddresses,
        .coordinates = CoordinatePage::ReverseGeocoding,
        .columnWidths = {40, 200, 200, 200},
        .list = &Form::超级列表框_坐标解析,
        .status = &Form::编辑框_状态_坐标解析,
        .start = &Form::按钮_开始解析地址,
        .stop = &Form::按钮_停止解析地址,
        .clear = &Form::按钮_清空_腾讯地图1,
        .exportList = &Form::按钮_导出Excel2,
        .map = &Form::按钮_地图预览_坐标解析,
        .importList = &Form::按钮_导入坐标_腾讯地图1,
        .input = &Form::编辑框_待解析坐标,
    },
};

}  // namespace

const PageRecord& pageRecord(Page page) {
  for (const PageRecord& record : kPages)
    if (record.page == page) return record;
  return kPages[0];  // every page has its record
}

}  // namespace tessary::app
