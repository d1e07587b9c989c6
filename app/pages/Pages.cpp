#include "app/pages/Pages.h"

#include "app/pages/CollectPage.h"
#include "app/pages/CoordinatePage.h"

namespace tessary::app {

std::unique_ptr<PageController> makePage(Page page, PageHost& window) {
  if (pageRecord(page).coordinates) return std::make_unique<CoordinatePageController>(window, page);
  return std::make_unique<CollectPage>(window);
}

}  // namespace tessary::app
