#pragma once
// The page controllers the program runs with, one per page.

#include <memory>

#include "app/pages/PageController.h"

namespace tessary::app {

std::unique_ptr<PageController> makePage(Page page, PageHost& host);

}  // namespace tessary::app
