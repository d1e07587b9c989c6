#pragma once
// Handlers of the collection page, 地图坐标拾取: collects places for every city and keyword.
// With 多源合并 ticked the three source buttons take several choices: two or three services
// collect side by side, each with its own key and pace, and at the run's end the list shows one
// row per place with 来源 and each service's id, its coordinates in the system chosen beside the
// export.

#include <memory>
#include <optional>
#include <vector>

#include "app/pages/PageController.h"
#include "app/pages/ListExport.h"
#include "collect/PlaceMerge.h"
#include "collect/PlaceSearch.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QPlainTextEdit;
class QRadioButton;

namespace tessary {
class CollectionJob;
class MultiCollection;
struct CollectOptions;
struct ServiceCollection;
}  // namespace tessary

namespace tessary::app {

class CollectPage : public PageController {
  Q_OBJECT

 public:
  explicit CollectPage(PageHost& host);
  ~CollectPage() override;  // stops a run still going and waits for it

  bool running() const override;
  // The map source whose radio button is selected (with 多源合并, the first of chosenSources()).
  MapSource chosenSource() const;
  // With 多源合并, the ticked services in the fixed order 高德, 百度, 腾讯, which is also the order
  // of a merged place's fields and of the counts; otherwise chosenSource() alone.
  std::vector<MapSource> chosenSources() const;
  // The merged list's coordinate system, for the map; nothing while the list is no merged one.
  std::optional<CellCoordinates> inputCoordinates() const override;

  // The hint shown when Amap is chosen while the city box holds lines without a code.
  static const char* const kAmapCityHint;
  // The answer to 开始拾取 while a run is under way.
  static const char* const kAlreadyRunning;
  // 开始拾取's question when the last run is unfinished and was given the same inputs.
  static const char* const kContinueQuestion;

 public slots:
  void start() override;
  void stop() override;
  // Stops a run of several services, empties the list and the services' own lists behind a
  // merged one; the inputs and choices stay.
  void clear() override;
  void exportList() override;
  void mapSourceChosen() override;
  void restoreInputs() override;
  void keepInputs() override;

 private:
  enum class Shown { Places, EveryService, Merged };  // what the list holds

  QPlainTextEdit* const cities_;
  QPlainTextEdit* const keywords_;
  // The source's radio button: "单选框_" and its caption.
  QRadioButton* sourceButton(MapSource source) const;
  // API is offered where the chosen source has both searches.
  void offerApi();
  // 多源合并 turned on or off: the source buttons take several choices, or one again.
  void severalSourcesChosen(bool ticked);
  void keepChoice();
  void restoreChoice();

  // The page's options and each service's key, as a run of `sources` takes them.
  CollectOptions chosenOptions() const;
  std::vector<ServiceCollection> services(const std::vector<MapSource>& sources) const;
  void startSeveral(const std::vector<MapSource>& sources);
  // The collection of `sources`, made anew when it has other services.
  MultiCollection& several(const std::vector<MapSource>& sources);
  // At the end of a run of several services: the merged list, its counts in the status box and
  // the run log.
  void runEnded();
  // When the window reopens with 多源合并: the merged list of the services' lists in the store.
  void showLastMerge();

  // The list's columns and rows: the page's own list from the store, every service's rows
  // with 来源 (their services labelled), or the merged places in the chosen system.
  void showPlaces();
  void showEveryService();
  void showMerged();
  void setColumns(const std::vector<std::string>& titles, Shown shown);
  CoordSystem chosenSystem() const;
  bool needsCityCodes() const;  // a chosen service's search skips city lines without a code

  // 全覆盖: for every source (Amap and Baidu through their keyed APIs).
  QCheckBox* const complete_;
  // API: the keyed place API of a source that also has a keyless web search (Baidu, Amap).
  QCheckBox* const api_;
  // 配额用完后次日自动继续: a run whose keys' days are all over waits for the reset.
  QCheckBox* const waitQuota_;
  QCheckBox* const merge_;       // 多源合并
  QComboBox* const system_;      // the merged list's coordinate system
  QButtonGroup* const sourceButtons_;  // exclusive unless 多源合并
  std::unique_ptr<CollectionJob> job_;
  std::unique_ptr<MultiCollection> multi_;
  bool severalRunning_ = false;  // the run going is multi_'s: its end shows the merged list
  Shown shown_ = Shown::Places;
  std::vector<PlaceRecord> records_;  // every service's rows of the merged list
  std::optional<MergedPlaces> merged_;
  ListExport export_;
};

}  // namespace tessary::app
