#include "app/pages/Pages.h"

#include "app/pages/BaiduConvertPage.h"
#include "app/pages/CollectPage.h"
#include "app/pages/ResolvePage.h"
#include "app/pages/TencentConvertPage.h"

namespace tessary::app {

std::unique_ptr<PageController> makePage(Page page, MainWindow& window) {
  switch (page) {
    case Page::CollectPlaces:
      return std::make_unique<CollectPage>(window);
    case Page::BaiduConvert:
      return std::make_unique<BaiduConvertPage>(window);
    case Page::TencentConvert:
      return std::make_unique<TencentConvertPage>(window);
    case Page::ResolveAddresses:
      return std::make_unique<ResolvePage>(window);
  }
  return nullptr;
}

}  // namespace tessary::app
