// The merge of places on any rows: line 1 gives the distance in metres, each further line a row,
// "service TAB title TAB coordinate TAB phone TAB address TAB id". Every row is in exactly one
// merged place, the rows of one service in a place repeat one listing, names match both ways
// and each itself, and every merged row has the list's columns.

#include <algorithm>

#include "Fuzz.h"
#include "collect/PlaceMerge.h"

using namespace tessary;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest = fuzz::text(data, size);
  MergeOptions options;
  options.distance = std::clamp(std::atof(std::string(fuzz::takeLine(rest)).c_str()), 1.0, kMaxMergeDistance);
  if (!(options.distance >= 1)) options.distance = kDefaultMergeDistance;
  options.system = static_cast<CoordSystem>(size % 4);
  std::vector<PlaceRecord> rows;
  while (!rest.empty() && rows.size() < 200) {
    std::vector<std::string> f = fuzz::split(fuzz::takeLine(rest), '\t');
    f.resize(6);
    PlaceRecord r;
    r.service = f[0];
    r.title = f[1];
    r.coordinate = f[2];
    r.phone = f[3];
    r.address = f[4];
    r.serviceId = f[5];
    rows.push_back(std::move(r));
  }
  const MergedPlaces merged = mergePlaces(rows, options);

  std::vector<int> seen(rows.size());
  const std::size_t columns = mergedColumns(merged).size();
  for (std::size_t p = 0; p < merged.places.size(); ++p) {
    const std::vector<std::size_t>& members = merged.places[p].rows;
    FUZZ_CHECK(!members.empty());
    for (std::size_t k = 0; k < members.size(); ++k) {
      FUZZ_CHECK(members[k] < rows.size());
      ++seen[members[k]];
      for (std::size_t j = 0; j < k; ++j) {
        const PlaceRecord &a = rows[members[j]], &b = rows[members[k]];
        if (a.service != b.service) continue;
        FUZZ_CHECK(a.serviceId == b.serviceId);
        FUZZ_CHECK(!a.serviceId.empty() || (a.title == b.title && a.coordinate == b.coordinate));
      }
    }
    FUZZ_CHECK(mergedRow(merged, p, rows).size() == columns);
  }
  for (int times : seen) FUZZ_CHECK(times == 1);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    FUZZ_CHECK(namesMatch(rows[r].title, rows[r].title));
    if (r > 0) FUZZ_CHECK(namesMatch(rows[r].title, rows[r - 1].title) == namesMatch(rows[r - 1].title, rows[r].title));
  }
  mergeSummary(merged);
  return 0;
}
