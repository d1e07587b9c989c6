#pragma once
// Handlers of the collection page, 地图坐标拾取: collects places for every city and keyword.

#include <memory>

#include "app/PageController.h"
#include "app/pages/ListExport.h"
#include "collect/PlaceSearch.h"

class QCheckBox;
class QPlainTextEdit;
class QRadioButton;

namespace tessary {
class CollectionJob;
}

namespace tessary::app {

class CollectPage : public PageController {
  Q_OBJECT

 public:
  explicit CollectPage(MainWindow& window);
  ~CollectPage() override;  // stops a run still going and waits for it

  bool running() const override;
  // The map source whose radio button is selected.
  MapSource chosenSource() const;

  // The hint shown when Amap is chosen while the city box holds lines without a code.
  static const char* const kAmapCityHint;
  // The answer to 开始拾取 while a run is under way.
  static const char* const kAlreadyRunning;
  // 开始拾取's question when the last run is unfinished and was given the same inputs.
  static const char* const kContinueQuestion;

 public slots:
  void start() override;
  void stop() override;
  void clear() override;  // empties the result list and nothing else
  void exportList() override;
  void mapSourceChosen() override;
  void restoreInputs() override;

 private:
  QPlainTextEdit* const cities_;
  QPlainTextEdit* const keywords_;
  // The source's radio button: "单选框_" and its caption.
  QRadioButton* sourceButton(MapSource source) const;
  // API is offered where the chosen source has both searches.
  void offerApi();

  // 全覆盖: for every source (Amap and Baidu through their keyed APIs).
  QCheckBox* const complete_;
  // API: the keyed place API of a source that also has a keyless web search (Baidu, Amap).
  QCheckBox* const api_;
  // 配额用完后次日自动继续: a run whose keys' days are all over waits for the reset.
  QCheckBox* const waitQuota_;
  std::unique_ptr<CollectionJob> job_;
  ListExport export_;
};

}  // namespace tessary::app
