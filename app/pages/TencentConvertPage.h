#pragma once
// Handlers of the Tencent conversion page, 腾讯坐标转换: coordinates into Tencent coordinates.

#include "app/MainWindow.h"
#include "app/pages/CoordinatePage.h"
#include "ui_MainWindow.h"

namespace tessary::app {

class TencentConvertPage : public CoordinatePageController {
  Q_OBJECT

 public:
  explicit TencentConvertPage(MainWindow& window)
      : CoordinatePageController(window, Page::TencentConvert, CoordinatePage::TencentConversion,
                                 window.ui().编辑框_腾讯待转换坐标, window.ui().分组框3, window.ui().复选框_离线转换_腾讯坐标) {}
};

}  // namespace tessary::app
