#pragma once
// What a page controller may ask of the window that holds it, and nothing more: the controls
// of the window definition, each page's feed, list and run log, the store, a key section's
// keys and settings, the wait for a reopened list, the source buttons and the city picker.
// MainWindow is the program's host; a page never includes it.

#include <optional>
#include <string>
#include <string_view>

#include "widgets/Page.h"

class QRadioButton;
class QTableView;
class QWidget;

namespace Ui {
class MainWindow;
}

namespace tessary {
class RunStore;
struct PlaceSource;
}  // namespace tessary

namespace tessary::app {

class PageFeed;
class ResultModel;

// A key section's keys.ini entries and key box, read once for one press.
struct SectionKeys {
  std::string key;                // the key box's text (one key or several)
  std::optional<double> rate;     // its "rate", when set
  int quotaResetSeconds = 0;      // when its daily quotas renew, after 00:00 China time
};

class PageHost {
 public:
  virtual ~PageHost() = default;

  // The window the page's dialogs belong to.
  virtual QWidget* widget() = 0;
  virtual Ui::MainWindow& ui() const = 0;
  virtual PageFeed* feed(Page page) const = 0;
  virtual ResultModel* list(Page page) const = 0;
  virtual QTableView* listView(Page page) const = 0;
  virtual ResultModel* runLog(Page page) const = 0;
  // Where the pages keep their lists and runs.
  virtual RunStore& store() const = 0;
  // Blocks until the page's list, as the window reopened it, is whole: a page calls it before
  // a run, a clear or an export changes or reads the list.
  virtual void waitForList(Page page) const = 0;

  // The key section's keys and settings (a place source's keySection: "baidu"...). Any thread.
  virtual SectionKeys keys(std::string_view section) const = 0;
  // keys.ini's distance for merging the lists of several services.
  virtual double mergeDistance() const = 0;

  // The collection page's button for a place source.
  virtual QRadioButton* sourceButton(const PlaceSource& source) const = 0;
  // The city picker for the chosen map source.
  virtual void openCityPicker() = 0;
};

}  // namespace tessary::app
