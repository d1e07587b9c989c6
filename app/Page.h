#pragma once
// The four pages of the main window, in the order of the tab control's tabs.

#include <array>
#include <cstddef>
#include <optional>

#include "coords/CoordinateJob.h"

namespace tessary::app {

enum class Page { CollectPlaces, BaiduConvert, TencentConvert, ResolveAddresses };

inline constexpr std::array<Page, 4> kAllPages{Page::CollectPlaces, Page::BaiduConvert, Page::TencentConvert,
                                               Page::ResolveAddresses};

// The page's tab, and its place in the window's per-page lists.
constexpr int tabIndex(Page page) {
  return static_cast<int>(page);
}
constexpr std::size_t slot(Page page) {
  return static_cast<std::size_t>(page);
}

// The coordinate page a tab drives; nothing for the collection page.
constexpr std::optional<CoordinatePage> coordinatePage(Page page) {
  switch (page) {
    case Page::CollectPlaces:
      return std::nullopt;
    case Page::BaiduConvert:
      return CoordinatePage::BaiduConversion;
    case Page::TencentConvert:
      return CoordinatePage::TencentConversion;
    case Page::ResolveAddresses:
      return CoordinatePage::ReverseGeocoding;
  }
  return std::nullopt;
}

}  // namespace tessary::app
