#pragma once
// The four pages of the main window, in the order of the tab control's tabs.

#include <array>
#include <cstddef>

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

}  // namespace tessary::app
