#pragma once
// The four pages of the main window, in the order of the tab control's tabs, and one record a
// page of what the window knows of it: the coordinate page it drives, its list's column widths
// and its controls. The window builds its lists and binds its buttons from these records; the
// run a page drives keeps its own texts in the core (coords/CoordinatePages.h).

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "coords/CoordinatePages.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTableView;

namespace Ui {
class MainWindow;
}

namespace tessary::app {

class InputBox;

enum class Page { CollectPlaces, BaiduConvert, TencentConvert, ResolveAddresses };

inline constexpr std::array kAllPages{Page::CollectPlaces, Page::BaiduConvert, Page::TencentConvert,
                                      Page::ResolveAddresses};

// One of something for each page, at the page's slot.
template <typename T>
using PerPage = std::array<T, kAllPages.size()>;

// The page's tab, and its place in the window's per-page lists.
constexpr int tabIndex(Page page) {
  return static_cast<int>(page);
}
constexpr std::size_t slot(Page page) {
  return static_cast<std::size_t>(page);
}

// A control of the main window by its member in the generated form, so that a renamed control
// fails to compile.
template <typename Widget>
using Control = Widget* Ui::MainWindow::*;

struct PageRecord {
  Page page;
  // The coordinate page it drives; nothing for the collection page.
  std::optional<CoordinatePage> coordinates;
  std::vector<int> columnWidths;  // the list's columns, titled by the run's texts
  Control<QTableView> list;
  Control<QLineEdit> status;
  Control<QPushButton> start, stop, clear, exportList, map;
  // A coordinate page's import button, input box, group of source buttons and "离线转换" box;
  // nullptr where the page has none.
  Control<QPushButton> importList = nullptr;
  Control<InputBox> input = nullptr;
  Control<QGroupBox> sources = nullptr;
  Control<QCheckBox> offline = nullptr;
};

const PageRecord& pageRecord(Page page);

}  // namespace tessary::app
