#pragma once
// A complete collection (全覆盖): for each city line its outline from the service's district
// search (kept in the store for later runs) or the rectangle the user chose, then for each
// keyword a coverage plan (collect/CoveragePlanner) whose piece counts and pages go through the
// run engine, several at once, each split decided as its count arrives. Tencent is asked with
// its place search's rectangles, Amap and Baidu with their keyed APIs (collect/ApiAreaSearch). Places reach the list
// in the plan's order: city, keyword, then rectangle by rectangle from the south-west, page by
// page. The rectangles and what they said are the run's plan in the store, so a stopped run goes
// on where it ended (CollectionWalk).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "collect/CollectionWalk.h"
#include "collect/CoveragePlanner.h"

namespace tessary {

class CoverageRun : public CollectionWalk {
 public:
  CoverageRun(RunSession& session, CollectionListener& listener, const CollectInputs& inputs);
  ~CoverageRun() override;

  // Whether every item of these inputs has a place in the walk's numbering.
  static bool fits(const CollectInputs& inputs);

  // Plans each city's lookup, or each keyword's first rectangle where the area is known.
  // `stored` is what an earlier session of this run left in the store.
  void begin(Exchange& exchange, std::vector<StoredItem> stored, bool resuming);
  WebRequest request(std::uint64_t id, const std::string& key) override;
  void outcome(std::uint64_t id, const ItemOutcome& outcome) override;

 private:
  std::uint64_t order(const PlanItem& item) const override;
  void describe(const PlanItem& item, StoredItem& stored) const override;
  std::uint64_t priority(const PlanItem& item) const override;
  void replay(const PlanItem& item, const StoredItem& stored) override;

  void lookedUp(const PlanItem& item, const std::string& body);
  void cityFound(std::size_t city, const std::string& id, bool live);
  void outlineFound(std::size_t city, const std::vector<OutlineRing>& outline, bool live);
  void startKeywords(std::size_t city, const CoverageArea& area);
  // Page 1 of a rectangle said how many places it holds; returns whether its places are kept.
  bool counted(const PlanItem& item, long count, bool live);
  CoveragePlanner& planner(const PlanItem& item);
  const Endpoint& pieceEndpoint() const;
  SearchResult readPiece(std::string_view body) const;
  void reportProgress();

  const MapSource source_;
  const std::optional<GeoRect> bounds_;
  const CoverageLimits limits_;
  std::vector<std::string> districtIds_;                 // per city, once found
  std::vector<std::unique_ptr<CoveragePlanner>> plans_;  // per city and keyword, once the area is known
};

}  // namespace tessary
