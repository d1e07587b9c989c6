#pragma once
// One coordinate service per file (TencentConversion, BaiduConversion, ReverseGeocoding): the
// exact request, the reply classifier for the run engine and the reply reader. Nothing here
// talks to the network; the coordinate run sends the requests through net/Exchange.

#include <string>
#include <string_view>
#include <vector>

#include "coords/CoordinateJob.h"
#include "net/Exchange.h"
#include "net/MapServiceClient.h"

namespace tessary {

// What a reply says about the coordinates of its request.
struct CoordinateReading {
  bool ok = false;                   // one result per coordinate
  std::vector<std::string> results;  // ok: in the order asked
  std::string state;                 // not ok: why not, the rows' state (the run words a success)
};

class CoordinateService {
 public:
  virtual ~CoordinateService() = default;
  virtual const Endpoint& endpoint() const = 0;
  // Coordinates one request may carry.
  virtual std::size_t batchLimit() const = 0;
  // The request for normalised coordinates ("a,b") with the page's source code and one key.
  virtual WebRequest request(const std::vector<std::string>& coordinates, int sourceCode,
                             const std::string& key) const = 0;
  virtual CoordinateReading read(std::string_view body, const std::vector<std::string>& coordinates) const = 0;
};

// Coordinates as a batch request carries them: separated by ";".
std::string joinedCoordinates(const std::vector<std::string>& coordinates);

const CoordinateService& tencentConversion();
const CoordinateService& baiduConversion();
const CoordinateService& reverseGeocoding();

// Classifiers of the Baidu map API's keyed services (the Tencent ones share net/TencentStatus).
ReplyVerdict classifyBaiduConversionReply(const std::string& body);

}  // namespace tessary
