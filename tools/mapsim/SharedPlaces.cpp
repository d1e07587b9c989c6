#include "SharedPlaces.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

namespace mapsim {
namespace {

constexpr long kDefaultShared = 120;
constexpr double kJitterMetres = 30, kBrandSpacing = 400;

const std::vector<std::string> kBrands{"星巴克", "瑞幸咖啡", "Manner Coffee", "肯德基", "麦当劳",       "全家便利店",
                                       "罗森",   "喜茶",     "Tims天好咖啡",  "必胜客", "COSTA COFFEE", "奈雪的茶"};
const std::vector<std::string> kRoads{"漕溪北路", "南京西路", "淮海中路", "人民路",   "解放路",      "中山路",
                                      "建设路",   "文化路",   "长江路",   "黄河路",   "和平路",      "新华路",
                                      "胜利路",   "光明路",   "青年路",   "T3航站楼", "K11购物中心", "东风路"};
const std::vector<std::string> kDistricts{"东城区", "西城区", "新区", "高新区", "老城区"};

// ASCII letters and digits in their full-width forms (U+FF10 and on), as some listings write them.
std::string fullWidth(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (!std::isalnum(c)) {
      out += static_cast<char>(c);
      continue;
    }
    unsigned cp = c + 0xFEE0;
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

std::string withCase(std::string text, bool upper) {
  for (char& c : text)
    if (c >= 0 && std::isalpha(static_cast<unsigned char>(c)))
      c = static_cast<char>(upper ? std::toupper(static_cast<unsigned char>(c))
                                  : std::tolower(static_cast<unsigned char>(c)));
  return text;
}

struct Draft {
  std::string brand, branch;
};

std::vector<TruePlace> makeTruth(const std::string& city, const KeywordPlan& plan, std::vector<Draft>& drafts) {
  const long count = plan.numbered ? plan.places : kDefaultShared;
  Sequence random(fnv(city + "\x1f" + plan.stem) ^ static_cast<std::uint64_t>(count));
  const std::uint64_t h = fnv(city);
  const LatLng centre{30 + static_cast<double>(h % 600) / 100.0, 110 + static_cast<double>((h >> 16) % 1000) / 100.0};
  const double side = 0.25 * std::max(1.0, std::sqrt(count / 300.0));
  const std::string phoneArea = "0" + std::to_string(10 + h % 90);
  std::map<std::string, long> branchesUsed;  // brand + road -> times

  std::vector<TruePlace> places;
  auto farFromBrand = [&](const std::string& brand, LatLng at, long except) {
    for (std::size_t k = 0; k < places.size(); ++k)
      if (drafts[k].brand == brand && static_cast<long>(k) != except &&
          metresBetween(places[k].wgs, at) < kBrandSpacing)
        return false;
    return true;
  };
  auto phone = [&] { return phoneArea + "-" + std::to_string(60000000 + random.below(39999999)); };
  for (long j = 1; j <= count; ++j) {
    TruePlace t;
    t.index = j;
    Draft draft;
    const bool sameName = j % 20 == 10, sameBuilding = j % 20 == 0;
    if (sameName || sameBuilding) {
      const TruePlace& other = places.back();
      const Draft& otherDraft = drafts.back();
      for (int tries = 0;; ++tries) {
        if (sameName) {
          draft = otherDraft;
          t.wgs = offsetBy(other.wgs, 300 + random.uniform() * 700, random.uniform() * 6.283185307179586);
          t.address =
              kRoads[random.below(static_cast<long>(kRoads.size()))] + std::to_string(1 + random.below(999)) + "号";
        } else {
          draft.brand = kBrands[random.below(static_cast<long>(kBrands.size()))];
          draft.branch = otherDraft.branch;
          t.wgs = offsetBy(other.wgs, 3 + random.uniform() * 12, random.uniform() * 6.283185307179586);
          t.address = other.address;
        }
        if (draft.brand != (sameName ? "" : otherDraft.brand) &&
            (farFromBrand(draft.brand, t.wgs, j - 2) || tries > 200))
          break;
      }
      t.trap = (sameName ? "same-name:" : "same-building:") + std::to_string(j - 1);
      places.back().trap = (sameName ? "same-name:" : "same-building:") + std::to_string(j);
    } else {
      draft.brand = kBrands[random.below(static_cast<long>(kBrands.size()))];
      for (int tries = 0;; ++tries) {
        t.wgs = {centre.lat + (random.uniform() - 0.5) * side, centre.lng + (random.uniform() - 0.5) * side};
        if (farFromBrand(draft.brand, t.wgs, -1) || tries > 200) break;
      }
      const std::string road = kRoads[random.below(static_cast<long>(kRoads.size()))];
      long used = branchesUsed[draft.brand + road]++;
      draft.branch = road + (used ? std::to_string(used + 1) + "号店" : "店");
      t.address = road + std::to_string(1 + random.below(999)) + "号";
    }
    t.name = draft.brand + "(" + draft.branch + ")";
    t.phone = phone();
    t.district = kDistricts[random.below(static_cast<long>(kDistricts.size()))];
    places.push_back(t);
    drafts.push_back(draft);
  }
  return places;
}

std::vector<Listing> makeListings(const std::string& city, const KeywordPlan& plan, const std::vector<TruePlace>& truth,
                                  const std::vector<Draft>& drafts, Provider provider) {
  const int who = static_cast<int>(provider);
  const double listedShare[] = {0.85, 0.8, 0.75, 0.7};
  std::vector<Listing> out;
  for (std::size_t k = 0; k < truth.size(); ++k) {
    const TruePlace& t = truth[k];
    const Draft& draft = drafts[k];
    const std::string seed = city + "\x1f" + plan.stem + "\x1f" + std::to_string(t.index) + "\x1f";
    Sequence random(fnv(seed + std::to_string(who)));
    // Whether each service lists it, decided alike for all so that no place goes unlisted (by the
    // first three, which listed them before Tianditu came).
    bool listed[kProviders];
    for (int s = 0; s < kProviders; ++s)
      listed[s] = !t.trap.empty() || Sequence(fnv(seed + "listed" + std::to_string(s))).uniform() < listedShare[s];
    if (!listed[0] && !listed[1] && !listed[2]) listed[0] = true;
    if (!listed[who]) continue;
    // A bare brand without its branch: Tianditu names its branches always (and so no bare name of
    // its own meets Tencent's "brand branch", which no reader could match).
    bool dropped[kProviders];
    for (int s = 0; s < kProviders; ++s)
      dropped[s] = t.trap.empty() && s != static_cast<int>(Provider::Tianditu) &&
                   Sequence(fnv(seed + "bare" + std::to_string(s))).uniform() < 0.08;

    Listing l;
    l.truth = &t;
    l.id = serviceId(provider, seed + "id" + std::to_string(who));
    LatLng at = offsetBy(t.wgs, kJitterMetres * std::sqrt(random.uniform()), random.uniform() * 6.283185307179586);
    if (provider != Provider::Tianditu) at = provider == Provider::Baidu ? gcjToBd(wgsToGcj(at)) : wgsToGcj(at);
    l.at = {std::round(at.lat * 1e6) / 1e6, std::round(at.lng * 1e6) / 1e6};

    std::string brand = draft.brand, branch = draft.branch;
    const bool flip = random.uniform() < 0.5;
    const std::string digits = t.phone.substr(t.phone.find('-') + 1), area = t.phone.substr(0, t.phone.find('-'));
    switch (provider) {
      case Provider::Amap:
        l.name = dropped[who] ? brand : brand + "(" + branch + ")";
        l.phone =
            random.uniform() < 0.2 ? t.phone + ";139" + std::to_string(10000000 + random.below(89999999)) : t.phone;
        l.address = t.address;
        break;
      case Provider::Baidu:
        if (flip) brand = withCase(brand, true), branch = fullWidth(branch);
        l.name = dropped[who] ? brand : brand + (flip ? "（" + branch + "）" : "(" + branch + ")");
        l.phone = "(" + area + ")" + digits;
        l.address = city + "市" + t.district + t.address;
        break;
      case Provider::Tencent: {
        if (flip) brand = withCase(brand, false);
        const bool anyDropped = dropped[0] || dropped[1] || dropped[2];
        l.name = dropped[who] ? brand : flip && !anyDropped ? brand + " " + branch : brand + "（" + branch + "）";
        l.phone = flip ? area + digits : t.phone;
        l.address = t.district + t.address + (random.uniform() < 0.3 ? "(近地铁站)" : "");
        break;
      }
      case Provider::Tianditu:
        // The state's map writes the city and district before the address, and several phones
        // parted by ",".
        l.name = dropped[who] ? brand : brand + "(" + branch + ")";
        l.phone = random.uniform() < 0.2 ? t.phone + "," + t.phone.substr(0, t.phone.find('-') + 1) +
                                               std::to_string(60000000 + random.below(9999999))
                                         : t.phone;
        l.address = city + "市" + t.district + t.address;
        break;
    }
    if (random.uniform() < 0.1) l.phone.clear();
    out.push_back(std::move(l));
  }
  return out;
}

}  // namespace

std::string serviceId(Provider provider, const std::string& seed) {
  std::uint64_t h = fnv(seed);
  switch (provider) {
    case Provider::Amap: {
      static const char* alnum = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
      std::string id = "B0";
      for (int i = 0; i < 8; ++i, h /= 36) id += alnum[h % 36];
      return id;
    }
    case Provider::Baidu:
      return hex(h, 16) + hex(fnv(seed + "\x1f"), 8);
    case Provider::Tencent:
      return std::to_string(1000000000000000000ull + h % 8000000000000000000ull);
    case Provider::Tianditu: {
      std::string id = hex(h, 16);
      for (char& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      return id;
    }
  }
  return {};
}

bool sharedKeyword(const KeywordPlan& plan) {
  return plan.stem.rfind("共有", 0) == 0;
}

const SharedList& sharedPlaces(const std::string& city, const KeywordPlan& plan) {
  static std::mutex mutex;
  static std::map<std::tuple<std::string, std::string, long>, std::unique_ptr<SharedList>> made;
  std::lock_guard lock(mutex);
  auto& slot = made[{city, plan.stem, plan.numbered ? plan.places : kDefaultShared}];
  if (!slot) {
    slot = std::make_unique<SharedList>();
    std::vector<Draft> drafts;
    slot->truth = makeTruth(city, plan, drafts);
    for (Provider p : {Provider::Amap, Provider::Baidu, Provider::Tencent, Provider::Tianditu})
      slot->listings[static_cast<int>(p)] = makeListings(city, plan, slot->truth, drafts, p);
  }
  return *slot;
}

}  // namespace mapsim
