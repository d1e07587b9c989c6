#pragma once
// A complete collection (全覆盖, Tencent): for each city line its outline from the district
// service (or the rectangle the user chose), then for each keyword a coverage plan
// (collect/CoveragePlanner) whose rectangle counts and pages go through the run engine, several at
// once, each split decided as its count arrives. Places reach the list in the plan's order:
// city, keyword, then rectangle by rectangle from the south-west, page by page.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "collect/CollectionJob.h"
#include "collect/CoveragePlanner.h"

namespace tessary {

class CollectionJob::CoverageRun : public ExchangeJob {
 public:
  CoverageRun(CollectionJob& job, std::vector<std::string> cities, std::vector<std::string> keywords,
              const CollectOptions& options, CollectStats& stats, const std::function<void()>& publish);
  ~CoverageRun() override;

  // Plans each city's outline lookup, or each keyword's first rectangle where the area is known.
  void begin(Exchange& exchange);
  WebRequest request(std::uint64_t id, const std::string& key) override;
  void outcome(std::uint64_t id, const ItemOutcome& outcome) override;
  void keyDropped(const std::string& text) override;

  // Every keyword's and city's together (without the requests, which the engine counts).
  CoverageReport report() const;

 private:
  enum class Ask { City, Outline, Rectangle };
  struct Item {
    Ask ask = Ask::City;
    std::size_t city = 0;
    std::size_t keyword = 0;
    RectanglePage at;
  };
  // The list's order: city, then its outline before its keywords (keyword + 1), then rectangle
  // and page.
  using Place = std::tuple<std::size_t, std::size_t, std::string, int>;
  struct Slot {
    std::uint64_t id;
    bool settled = false;
    std::vector<PlaceRecord> places;
  };

  void plan(const Item& item);
  void startKeywords(std::size_t city, const CoverageArea& area);
  void counted(const Item& item, const SearchResult& result, std::vector<PlaceRecord>& keep);
  void cityAnswered(const Item& item, const std::string& body);
  Place placeOf(const Item& item) const;
  std::uint64_t priority(const Item& item) const;
  CoveragePlanner& planner(const Item& item);
  void settle(std::uint64_t id, std::vector<PlaceRecord> places);
  void release();
  void skip(const std::string& text);
  void failed(const Item& item, const std::string& message);
  void reportProgress();

  CollectionJob& job_;
  std::unique_ptr<PlaceSearch> search_;
  const std::vector<std::string> cities_;
  const std::vector<std::string> keywords_;
  const CollectOptions options_;
  std::vector<std::string> districtIds_;                 // per city, once found
  std::vector<std::unique_ptr<CoveragePlanner>> plans_;  // per city and keyword, once the area is known
  std::vector<Item> items_;                              // the plan; an item's id is its index
  std::map<Place, Slot> slots_;                          // planned items not yet in the list
  std::optional<Place> shown_;
  CollectStats& stats_;
  const std::function<void()>& publish_;
  Exchange* exchange_ = nullptr;
};

}  // namespace tessary
