#pragma once
// A complete collection (全覆盖): for each city line its outline or the rectangle the user chose,
// then for each keyword a coverage plan (collect/CoveragePlanner) whose piece counts and pages go
// through the run engine, several at once, each split decided as its count arrives. Pieces are
// asked with the source's keyed search (its record, collect/PlaceSource.h): Tencent's and Amap's
// by rectangle, Baidu's by rectangle where the key has the permission, else by circles (the
// planner's cells). Places reach the list in the plan's order: city, keyword, then piece by piece
// from the south-west, page by page. The pieces and what they said are the run's plan in the
// store, so a stopped run goes on where it ended (CollectionWalk).
//
// A city's outline comes from the service's own district search, except that an Amap or Baidu
// run given a Tencent key asks Tencent's district search first (with that key in an engine of its
// own, beside the run's) and falls back to its own where Tencent cannot say. Outlines are kept in
// the store by the service that drew them, for later runs; the run's plan records the outline
// each city was covered by and where it came from, so that a continued run covers the same area.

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
  CoverageRun(RunSession& session, CollectionListener& listener, const CollectInputs& inputs,
              const CollectOptions& options);
  ~CoverageRun() override;

  // Whether every item of these inputs has a place in the walk's numbering.
  static bool fits(const CollectInputs& inputs);

  // Plans each city's lookup, or each keyword's first rectangle where the area is known.
  // `stored` is what an earlier session of this run left in the store.
  void begin(Exchange& exchange, std::vector<StoredItem> stored, bool resuming);
  WebRequest request(std::uint64_t id, const std::string& key) override;
  ReplyVerdict classify(std::uint64_t id, const Endpoint& endpoint, const std::string& body) override;
  void outcome(std::uint64_t id, const ItemOutcome& outcome) override;

 private:
  std::uint64_t order(const PlanItem& item) const override;
  void describe(const PlanItem& item, StoredItem& stored) const override;
  std::uint64_t priority(const PlanItem& item) const override;
  void replay(const PlanItem& item, const StoredItem& stored) override;

  void lookedUp(const PlanItem& item, const std::string& body);
  void cityFound(std::size_t city, const std::string& id, bool live);
  // The lender's outline (in its system) in the run's own system.
  std::vector<OutlineRing> lentOutline(std::vector<OutlineRing> rings) const;
  // The service's own outline of the city: kept from an earlier run, or asked.
  void ownOutline(std::size_t city);
  // The lender's outlines of the cities, each city falling back to its own where the lender fails.
  void borrowOutlines(const std::vector<std::size_t>& cities);
  // Where an outline comes from this session: the run's plan, the store's kept outlines, or a reply.
  enum class OutlineFrom { Plan, Store, Reply };
  // `outline` is in the run's own system; `origin` is the service that drew it.
  void outlineFound(std::size_t city, const std::vector<OutlineRing>& outline, MapSource origin, OutlineFrom from);
  void startKeywords(std::size_t city, const CoverageArea& area);
  // Page 1 of a piece said how many places it holds; returns whether its places are kept.
  bool counted(const PlanItem& item, long count, bool byCircle, bool halved, bool live);
  // The key may not ask rectangles: every piece counted from now on is asked as a circle. The
  // log says so once a circle was answered where a rectangle was refused (`live`: this session).
  void useCircles();
  void circlesAnswered(bool live);
  CoveragePlanner& planner(const PlanItem& item);
  const Endpoint& pieceEndpoint() const;
  void reportProgress();

  const MapSource source_;
  const std::optional<GeoRect> bounds_;
  const PlaceSource* const lender_;  // whose outlines the run borrows; nullptr: the service's own
  const std::string outlineKey_;     // the lender's key text
  const Timeouts timeouts_;
  const QuotaSettings quota_;
  const CoverageLimits limits_;
  bool circles_ = false;                       // rectangles refused: circles from now on
  bool circlesNoted_ = false;                  // the log has said so
  std::set<std::uint64_t> askedByCircle_;      // items whose latest request was a circle
  std::set<std::uint64_t> checkedByCircle_;    // items whose rectangle was refused, asked as circles
  std::vector<std::string> districtIds_;                 // per city, once found
  std::vector<std::unique_ptr<CoveragePlanner>> plans_;  // per city and keyword, once the area is known
};

}  // namespace tessary
