#include "collect/PlaceMerge.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "collect/PlaceCoordinates.h"
#include "text/TextServices.h"

namespace tessary {
namespace {

constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();
constexpr double kEarthRadius = 6371008.8;  // metres, the mean radius
constexpr double kMetresPerDegree = kEarthRadius * 3.14159265358979323846 / 180;

// ---- Text as the merge compares it ---------------------------------------------------------

// The next code point of UTF-8 text. A byte that starts no valid sequence comes as U+DC80 to
// U+DCFF, which no valid text holds, so that it stays apart from every character.
char32_t nextCodePoint(std::string_view text, std::size_t& at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char first = byte(at);
  if (first < 0x80) return text[at++];
  const int length = (first >> 5) == 6 ? 2 : (first >> 4) == 14 ? 3 : (first >> 3) == 30 ? 4 : 0;
  if (length == 0 || at + length > text.size()) return 0xDC00 + byte(at++);
  char32_t cp = first & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0xDC00 + byte(at++);
    cp = (cp << 6) | (byte(at + i) & 0x3F);
  }
  at += length;
  return cp;
}

// Text with the differences that do not make another place taken out: full-width letters,
// digits and signs as their ASCII forms, letters in lower case, no blanks, and every kind of
// bracket as "(" and ")".
std::string folded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    char32_t cp = nextCodePoint(text, at);
    if (cp >= 0xFF01 && cp <= 0xFF5E) cp -= 0xFEE0;
    if (cp == ' ' || (cp >= '\t' && cp <= '\r') || cp == 0xA0 || cp == 0x3000) continue;
    if (cp >= 'A' && cp <= 'Z') cp += 'a' - 'A';
    if (cp == '[' || cp == 0x3010 || cp == 0x3014) cp = '(';
    if (cp == ']' || cp == 0x3011 || cp == 0x3015) cp = ')';
    appendUtf8(out, cp);
  }
  return out;
}

// Where the bracketed part at the end of folded text opens; npos when it ends in none.
std::size_t closingGroup(std::string_view text) {
  if (text.empty() || text.back() != ')') return std::string_view::npos;
  int depth = 0;
  for (std::size_t i = text.size(); i-- > 0;) {
    if (text[i] == ')') ++depth;
    if (text[i] == '(' && --depth == 0) return i;
  }
  return std::string_view::npos;
}

std::uint64_t mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

std::uint64_t hashText(std::string_view text, bool skipBrackets = false) {
  std::uint64_t h = 1469598103934665603ull;
  for (char c : text)
    if (!skipBrackets || (c != '(' && c != ')')) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return mix(h);
}

// A name as the merge compares it: the whole of it without brackets, and, when it ends in a
// branch in brackets, what comes before the branch.
struct NameKey {
  std::uint64_t whole = 0;
  std::uint64_t beforeBranch = 0;
  bool branch = false;
};

NameKey nameKey(std::string_view name) {
  const std::string text = folded(name);
  NameKey key{hashText(text, true)};
  const std::size_t open = closingGroup(text);
  if (open != std::string_view::npos && open + 2 < text.size()) {
    const std::string_view before = std::string_view(text).substr(0, open);
    if (std::any_of(before.begin(), before.end(), [](char c) { return c != '(' && c != ')'; }))
      key = {key.whole, hashText(before, true), true};
  }
  return key;
}

bool keysMatch(const NameKey& a, const NameKey& b) {
  return a.whole == b.whole || (a.branch && !b.branch && a.beforeBranch == b.whole) ||
         (b.branch && !a.branch && b.beforeBranch == a.whole);
}

// The numbers of a phone cell by their digits: "(021)61234567;13912345678" is two.
std::vector<std::string> phoneNumbers(std::string_view phone) {
  std::vector<std::string> numbers(1);
  for (std::size_t at = 0; at < phone.size();) {
    const char32_t cp = nextCodePoint(phone, at);
    if (cp >= '0' && cp <= '9')
      numbers.back() += static_cast<char>(cp);
    else if (cp >= 0xFF10 && cp <= 0xFF19)
      numbers.back() += static_cast<char>(cp - 0xFEE0);
    else if ((cp == ';' || cp == ',' || cp == '/' || cp == '|' || cp == 0x3001 || cp == 0xFF0C || cp == 0xFF1B) &&
             !numbers.back().empty())
      numbers.emplace_back();
  }
  std::erase_if(numbers, [](const std::string& n) { return n.size() < 7; });
  return numbers;
}

bool endsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// One number written with and without its area code or country code is one number.
bool phonesMatch(std::string_view a, std::string_view b) {
  for (const std::string& x : phoneNumbers(a))
    for (const std::string& y : phoneNumbers(b))
      if (endsWith(x, y) || endsWith(y, x)) return true;
  return false;
}

std::size_t codePoints(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Services write an address from a different start ("上海市徐汇区漕溪北路1号", "漕溪北路1号") and
// add remarks in brackets ("(近地铁站)"): two match when one ends the other, remarks aside.
bool addressesMatch(std::string_view a, std::string_view b) {
  auto plain = [](std::string_view address) {
    const std::string text = folded(address);
    std::string out;
    int depth = 0;
    for (char c : text) {
      if (c == '(') ++depth;
      if (depth == 0) out += c;
      if (c == ')' && depth > 0) --depth;
    }
    return out;
  };
  const std::string x = plain(a), y = plain(b);
  const std::string_view shorter = x.size() < y.size() ? x : y, longer = x.size() < y.size() ? y : x;
  return codePoints(shorter) >= 4 && endsWith(longer, shorter);
}

double metresBetween(LngLat a, LngLat b) {
  const double x = (b.lng - a.lng) * std::cos((a.lat + b.lat) / 2 * 3.14159265358979323846 / 180);
  return kMetresPerDegree * std::hypot(x, b.lat - a.lat);
}

// ---- Tables ---------------------------------------------------------------------------------

// 64-bit keys to numbers, open addressing.
class KeyTable {
 public:
  explicit KeyTable(std::size_t count) {
    std::size_t size = 16;
    while (size < count * 2) size *= 2;
    slots_.assign(size, {0, kNone});
    mask_ = size - 1;
  }
  // The number kept for the key that `same` accepts, else `value` kept for it and returned.
  template <class Same>
  std::uint32_t findOrAdd(std::uint64_t key, std::uint32_t value, Same same) {
    for (std::size_t i = key & mask_;; i = (i + 1) & mask_) {
      Slot& slot = slots_[i];
      if (slot.value == kNone) {
        slot = {key, value};
        return value;
      }
      if (slot.key == key && same(slot.value)) return slot.value;
    }
  }
  std::uint32_t find(std::uint64_t key) const {
    for (std::size_t i = key & mask_;; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.value == kNone || slot.key == key) return slot.value;
    }
  }

 private:
  struct Slot {
    std::uint64_t key;
    std::uint32_t value;
  };
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
};

// Items by key, each key's items together.
class Buckets {
 public:
  explicit Buckets(const std::vector<std::pair<std::uint64_t, std::uint32_t>>& entries) : table_(entries.size()) {
    std::vector<std::uint32_t> bucketOf(entries.size());
    for (std::size_t e = 0; e < entries.size(); ++e) {
      const auto next = static_cast<std::uint32_t>(starts_.size());
      bucketOf[e] = table_.findOrAdd(entries[e].first, next, [](std::uint32_t) { return true; });
      if (bucketOf[e] == next) starts_.push_back(0);
      ++starts_[bucketOf[e]];
    }
    std::uint32_t sum = 0;
    for (std::uint32_t& s : starts_) sum += std::exchange(s, sum);
    starts_.push_back(sum);
    items_.resize(entries.size());
    std::vector<std::uint32_t> filled(starts_.begin(), starts_.end() - 1);
    for (std::size_t e = 0; e < entries.size(); ++e) items_[filled[bucketOf[e]]++] = entries[e].second;
  }
  std::span<const std::uint32_t> find(std::uint64_t key) const {
    const std::uint32_t bucket = table_.find(key);
    if (bucket == kNone) return {};
    return {items_.data() + starts_[bucket], items_.data() + starts_[bucket + 1]};
  }

 private:
  KeyTable table_;
  std::vector<std::uint32_t> starts_;
  std::vector<std::uint32_t> items_;
};

// ---- The grid --------------------------------------------------------------------------------

// Bands of latitude twice `reach` high, cut into cells at least twice `reach` wide: the points
// within reach of a point lie in the two bands and two columns its reach overlaps, four cells
// (rarely six, where the cells of a band nearer the pole are narrower).
class Grid {
 public:
  explicit Grid(double reach) : reach_(reach / kMetresPerDegree) {}

  std::uint64_t cell(LngLat p) const {
    const long b = band(p.lat);
    return key(b, column(b, p.lng));
  }

  // Every cell that may hold a point within reach of p.
  template <class Visit>
  void around(LngLat p, Visit visit) const {
    const double poleward = std::min(89.9, std::max(std::fabs(p.lat - reach_), std::fabs(p.lat + reach_)));
    const double halfWidth = reach_ / std::cos(poleward * kRadians);
    for (long b = band(p.lat - reach_), lastBand = band(p.lat + reach_); b <= lastBand; ++b)
      for (long c = column(b, p.lng - halfWidth), last = column(b, p.lng + halfWidth); c <= last; ++c)
        visit(key(b, c));
  }

 private:
  static constexpr double kRadians = 3.14159265358979323846 / 180;
  long band(double lat) const { return static_cast<long>(std::floor(lat / (2 * reach_))); }
  long column(long b, double lng) const {
    const double poleward = std::min(89.9, std::max(std::fabs(b * 2 * reach_), std::fabs((b + 1) * 2 * reach_)));
    return static_cast<long>(std::floor(lng * std::cos(poleward * kRadians) / (2 * reach_)));
  }
  static std::uint64_t key(long b, long c) {
    return mix((static_cast<std::uint64_t>(static_cast<std::uint32_t>(b)) << 32) | static_cast<std::uint32_t>(c));
  }

  double reach_;  // degrees of latitude
};

// ---- Listings ---------------------------------------------------------------------------------

// One place as one service lists it: a row, with the rows that repeat it.
struct Listing {
  LngLat wgs;
  NameKey name;
  std::uint32_t row = 0;  // the first of its rows
  std::uint16_t service = 0;
  bool located = false;
};

struct Pair {
  float metres;
  std::uint32_t a, b;
};

class Merger {
 public:
  Merger(const std::vector<PlaceRecord>& rows, const MergeOptions& options) : rows_(rows), options_(options) {}

  MergedPlaces run() {
    MergedPlaces out;
    out.options = options_;
    rankServices(out.services);
    listings_.reserve(rows_.size());
    collectListings();
    locate();
    findPairs();
    join();
    gather(out);
    return out;
  }

 private:
  // Services by the options' order (a service that found nothing included, so that the counts
  // say so), then as their rows come.
  void rankServices(std::vector<std::string>& services) {
    for (MapSource source : options_.order) {
      const std::string name(sourceName(source));
      if (std::find(services.begin(), services.end(), name) == services.end()) services.push_back(name);
    }
    serviceOfRow_.resize(rows_.size());
    for (std::size_t r = 0; r < rows_.size(); ++r) {
      auto at = std::find(services.begin(), services.end(), rows_[r].service);
      if (at == services.end()) at = services.insert(services.end(), rows_[r].service);
      serviceOfRow_[r] = static_cast<std::uint16_t>(at - services.begin());
    }
    serviceCount_ = services.size();
  }

  // A service's repeats of one listing (the same id, or without one the same title and
  // coordinate) become one listing.
  void collectListings() {
    KeyTable seen(rows_.size());
    listingOfRow_.resize(rows_.size());
    auto identity = [this](std::size_t r) {
      const PlaceRecord& p = rows_[r];
      return p.serviceId.empty() ? hashText(p.title) ^ mix(hashText(p.coordinate)) : mix(hashText(p.serviceId));
    };
    auto same = [this](std::size_t r, std::size_t q) {
      const PlaceRecord &a = rows_[r], &b = rows_[q];
      if (serviceOfRow_[r] != serviceOfRow_[q] || a.serviceId != b.serviceId) return false;
      return !a.serviceId.empty() || (a.title == b.title && a.coordinate == b.coordinate);
    };
    for (std::size_t r = 0; r < rows_.size(); ++r) {
      const auto next = static_cast<std::uint32_t>(listings_.size());
      const std::uint32_t found =
          seen.findOrAdd(identity(r) ^ mix(serviceOfRow_[r]), next,
                         [&](std::uint32_t listing) { return same(listings_[listing].row, r); });
      listingOfRow_[r] = found;
      if (found != next) continue;
      Listing l;
      l.row = static_cast<std::uint32_t>(r);
      l.service = serviceOfRow_[r];
      l.name = nameKey(rows_[r].title);
      listings_.push_back(l);
    }
  }

  // Every listing's point in WGS-84, converted a system at a time.
  void locate() {
    std::vector<std::uint32_t> bySystem[4];
    std::vector<LngLat> own(listings_.size());
    for (std::uint32_t i = 0; i < listings_.size(); ++i) {
      const PlaceRecord& p = rows_[listings_[i].row];
      const CellCoordinates how = placeCoordinates(p.service, p.coordinate);
      const auto point = readCell(p.coordinate, how);
      if (!point || !validCoordinate(*point, how.system)) continue;
      own[i] = *point;
      bySystem[static_cast<int>(how.system)].push_back(i);
    }
    std::vector<LngLat> batch;
    for (int s = 0; s < 4; ++s) {
      batch.clear();
      for (std::uint32_t i : bySystem[s]) batch.push_back(own[i]);
      transform(batch, static_cast<CoordSystem>(s), CoordSystem::Wgs84);
      for (std::size_t k = 0; k < batch.size(); ++k) {
        // A point the conversion cannot place (its result no number) stays unplaced, as an
        // unreadable cell does.
        if (!std::isfinite(batch[k].lat) || !std::isfinite(batch[k].lng)) continue;
        listings_[bySystem[s][k]].wgs = batch[k];
        listings_[bySystem[s][k]].located = true;
      }
    }
  }

  // Whether listings a and b (of different services, their names matching) are close enough.
  bool closeEnough(std::uint32_t a, std::uint32_t b, double metres) const {
    if (metres <= options_.distance) return true;
    if (metres > 2 * options_.distance) return false;
    const PlaceRecord &x = rows_[listings_[a].row], &y = rows_[listings_[b].row];
    return phonesMatch(x.phone, y.phone) || addressesMatch(x.address, y.address);
  }

  bool pair(std::uint32_t a, std::uint32_t b) const {
    const Listing &x = listings_[a], &y = listings_[b];
    return x.located && y.located && x.service != y.service && keysMatch(x.name, y.name) &&
           closeEnough(a, b, metresBetween(x.wgs, y.wgs));
  }

  // A pair of one whole name is found from both listings, and taken from the first; a name
  // with a branch and one without it are found from the one without.
  void findPairs() {
    const Grid grid(2 * options_.distance);
    // Each listing under its cell and whole name, one with a branch under the name before the
    // branch too.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> entries;
    for (std::uint32_t i = 0; i < listings_.size(); ++i) {
      const Listing& l = listings_[i];
      if (!l.located) continue;
      const std::uint64_t cell = grid.cell(l.wgs);
      entries.emplace_back(mix(cell ^ l.name.whole), i);
      if (l.name.branch) entries.emplace_back(mix(cell ^ l.name.beforeBranch), i);
    }
    const Buckets byName(entries);
    entries = {};

    for (std::uint32_t i = 0; i < listings_.size(); ++i) {
      const Listing& l = listings_[i];
      if (!l.located || serviceCount_ < 2) continue;
      grid.around(l.wgs, [&](std::uint64_t cell) {
        for (std::uint32_t j : byName.find(mix(cell ^ l.name.whole))) {
          const Listing& other = listings_[j];
          const bool first = other.name.whole == l.name.whole ? j > i : other.name.branch && !l.name.branch;
          if (!first || other.service == l.service || !keysMatch(l.name, other.name)) continue;
          const double metres = metresBetween(l.wgs, other.wgs);
          if (closeEnough(i, j, metres)) pairs_.push_back({static_cast<float>(metres), std::min(i, j), std::max(i, j)});
        }
      });
    }
  }

  std::uint32_t root(std::uint32_t i) {
    while (parent_[i] != i) i = parent_[i] = parent_[parent_[i]];
    return i;
  }

  // Nearest pairs first; two groups become one place when no service is in both and every two
  // of their listings pair.
  void join() {
    std::sort(pairs_.begin(), pairs_.end(), [](const Pair& x, const Pair& y) {
      return x.metres != y.metres ? x.metres < y.metres : x.a != y.a ? x.a < y.a : x.b < y.b;
    });
    parent_.resize(listings_.size());
    next_.resize(listings_.size());
    for (std::uint32_t i = 0; i < listings_.size(); ++i) parent_[i] = next_[i] = i;
    for (const Pair& p : pairs_) {
      const std::uint32_t a = root(p.a), b = root(p.b);
      if (a == b) continue;
      bool fits = true;
      for (std::uint32_t x = a; fits; x = next_[x]) {
        for (std::uint32_t y = b; fits; y = next_[y]) {
          fits = (x == p.a && y == p.b) || pair(x, y);
          if (next_[y] == b) break;
        }
        if (next_[x] == a) break;
      }
      if (!fits) continue;
      parent_[b] = a;
      std::swap(next_[a], next_[b]);  // the two member rings become one
    }
    pairs_ = {};
  }

  void gather(MergedPlaces& out) {
    out.listed.assign(serviceCount_, 0);
    for (const Listing& l : listings_) ++out.listed[l.service];
    std::vector<std::uint32_t> placeOfRoot(listings_.size(), kNone);
    for (std::size_t r = 0; r < rows_.size(); ++r) {
      const std::uint32_t top = root(listingOfRow_[r]);
      if (placeOfRoot[top] == kNone) {
        placeOfRoot[top] = static_cast<std::uint32_t>(out.places.size());
        out.places.emplace_back();
      }
      out.places[placeOfRoot[top]].rows.push_back(r);
    }
    for (MergedPlace& place : out.places) {
      // Rows came in their order; by service now, each service's first row first.
      std::stable_sort(place.rows.begin(), place.rows.end(),
                       [this](std::size_t x, std::size_t y) { return serviceOfRow_[x] < serviceOfRow_[y]; });
      std::size_t services = 0;
      for (std::size_t k = 0; k < place.rows.size(); ++k)
        services += k == 0 || serviceOfRow_[place.rows[k]] != serviceOfRow_[place.rows[k - 1]];
      out.common += serviceCount_ > 1 && services == serviceCount_;
    }
  }

  const std::vector<PlaceRecord>& rows_;
  const MergeOptions& options_;
  std::size_t serviceCount_ = 0;
  std::vector<std::uint16_t> serviceOfRow_;
  std::vector<std::uint32_t> listingOfRow_;
  std::vector<Listing> listings_;
  std::vector<Pair> pairs_;
  std::vector<std::uint32_t> parent_, next_;  // groups, and each group's listings as a ring
};

std::string withThousands(std::size_t n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace

MergedPlaces mergePlaces(const std::vector<PlaceRecord>& rows, const MergeOptions& options) {
  // The grid's cells are as wide as the distance: none would be no grid.
  if (!(options.distance > 0 && options.distance <= kMaxMergeDistance))
    throw std::invalid_argument("merge distance out of range");
  return Merger(rows, options).run();
}

bool namesMatch(const std::string& a, const std::string& b) {
  return keysMatch(nameKey(a), nameKey(b));
}

std::vector<std::string> mergedColumns(const MergedPlaces& merged) {
  std::vector<std::string> columns{"编号", "标题", "地图坐标", "地址", "区域", "行业", "电话", "来源"};
  for (const std::string& service : merged.services) columns.push_back(serviceLabel(service) + "ID");
  return columns;
}

Row mergedRow(const MergedPlaces& merged, std::size_t place, const std::vector<PlaceRecord>& rows) {
  const std::vector<std::size_t>& members = merged.places[place].rows;
  auto first = [&](std::string PlaceRecord::*field) {
    for (std::size_t r : members)
      if (!(rows[r].*field).empty()) return rows[r].*field;
    return std::string();
  };
  const PlaceRecord& lead = rows[members.front()];
  std::string coordinate = lead.coordinate;
  const CellCoordinates how = placeCoordinates(lead.service, lead.coordinate);
  if (auto point = readCell(lead.coordinate, how); point && validCoordinate(*point, how.system))
    // Six decimals, a tenth of a metre: what the services give; a transform's 17 would not fit the column.
    coordinate = roundedCellText(transform(*point, how.system, merged.options.system), {merged.options.system, false});

  std::string sources;
  std::vector<std::string> ids(merged.services.size());
  for (std::size_t k = 0; k < members.size(); ++k) {
    const PlaceRecord& r = rows[members[k]];
    if (k > 0 && r.service == rows[members[k - 1]].service) continue;
    sources += (sources.empty() ? "" : ",") + serviceLabel(r.service);
    const auto s = static_cast<std::size_t>(std::find(merged.services.begin(), merged.services.end(), r.service) -
                                            merged.services.begin());
    ids[s] = r.serviceId;
  }
  Row row{std::to_string(place + 1),
          lead.title,
          coordinate,
          first(&PlaceRecord::address),
          first(&PlaceRecord::area),
          first(&PlaceRecord::trade),
          first(&PlaceRecord::phone),
          sources};
  row.insert(row.end(), ids.begin(), ids.end());
  return row;
}

RowPoint mergedPoint(CoordSystem system) {
  return {2, [system](const Row&) { return CellCoordinates{system, false}; }};
}

std::string mergeSummary(const MergedPlaces& merged) {
  std::string text;
  for (std::size_t s = 0; s < merged.services.size(); ++s)
    text += (s ? "，" : "") + serviceLabel(merged.services[s]) + " " + withThousands(merged.listed[s]);
  text += "；合并后 " + withThousands(merged.places.size()) + " 个地点";
  static const char* const kAll[] = {"", "", "两家", "三家", "四家"};
  if (merged.services.size() > 1)
    text += std::string("，") + (merged.services.size() < 5 ? kAll[merged.services.size()] : "各家") + "共有 " +
            withThousands(merged.common);
  return text;
}

}  // namespace tessary
