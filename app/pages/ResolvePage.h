#pragma once
// Handlers of the address page, 坐标地址解析: turns coordinates into addresses.

#include "app/MainWindow.h"
#include "app/pages/CoordinatePage.h"
#include "ui_MainWindow.h"

namespace tessary::app {

class ResolvePage : public CoordinatePageController {
  Q_OBJECT

 public:
  explicit ResolvePage(MainWindow& window)
      : CoordinatePageController(window, Page::ResolveAddresses, CoordinatePage::ReverseGeocoding,
                                 window.ui().编辑框_待解析坐标, nullptr) {}
};

}  // namespace tessary::app
