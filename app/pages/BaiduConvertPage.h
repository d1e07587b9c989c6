#pragma once
// Handlers of the Baidu conversion page, 百度坐标转换: coordinates into Baidu coordinates.

#include "app/MainWindow.h"
#include "app/pages/CoordinatePage.h"
#include "ui_MainWindow.h"

namespace tessary::app {

class BaiduConvertPage : public CoordinatePageController {
  Q_OBJECT

 public:
  explicit BaiduConvertPage(MainWindow& window)
      : CoordinatePageController(window, Page::BaiduConvert, CoordinatePage::BaiduConversion,
                                 window.ui().编辑框_百度待转换坐标, window.ui().分组框11, window.ui().复选框_离线转换_百度坐标) {}
};

}  // namespace tessary::app
