#pragma once
// A complete collection (全覆盖): for each city line its outline from the service's district
// search (kept in the store for later runs) or the rectangle the user chose, then for each
// keyword a coverage plan (collect/CoveragePlanner) whose piece counts and pages go through the
// run engine, several at once, each split decided as its count arrives. Pieces are asked with the
// source's keyed search (its record, collect/PlaceSource.h): Tencent's and Amap's by rectangle,
// Baidu's by rectangle where the key has the permission, else by circles (the planner's cells). Places reach the list in the plan's order: city, keyword, then rectangle by rectangle from the south-west, page by
// page. The rectangles and what they said are the run's plan in the store, so a stopped run goes
// on where it ended (CollectionWalk).

#include <functional>
#include <memory>
#include <set>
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
  // Page 1 of a piece said how many places it holds; returns whether its places are kept.
  bool counted(const PlanItem& item, long count, bool byCircle, bool halved, bool live);
  // The key may not ask rectangles: every piece counted from now on is asked as a circle.
  void useCircles(bool live);
  CoveragePlanner& planner(const PlanItem& item);
  const Endpoint& pieceEndpoint() const;
  void reportProgress();

  const MapSource source_;
  const std::optional<GeoRect> bounds_;
  const CoverageLimits limits_;
  bool circles_ = false;                       // rectangles refused: circles from now on
  std::set<std::uint64_t> askedByCircle_;      // items whose latest request was a circle
  std::vector<std::string> districtIds_;                 // per city, once found
  std::vector<std::unique_ptr<CoveragePlanner>> plans_;  // per city and keyword, once the area is known
};

}  // namespace tessary
