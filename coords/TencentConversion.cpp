// The Tencent location service's coordinate conversion "/ws/coord/v1/translate": up to 100
// coordinates (latitude,longitude) a request, answered as indented JSON whose points are read
// with a pattern that follows that layout.

#include <cstdlib>

#include "coords/CoordinateService.h"
#include "net/PatternMatcher.h"
#include "net/ServiceAddress.h"
#include "net/TencentStatus.h"
#include "text/TextServices.h"

namespace tessary {

namespace {

// The spaces and line feeds are part of the layout the service answers in.
constexpr const char* kPointPattern = "\"lng\": (.*?),\n            \"lat\": (.*?)\n        }";

class TencentConversion : public CoordinateService {
 public:
  const Endpoint& endpoint() const override {
    // The published allowance of a personal key: 5 requests a second.
    static const Endpoint endpoint{Service::Tencent, 5, classifyTencentReply};
    return endpoint;
  }
  std::size_t batchLimit() const override { return 100; }

  WebRequest request(const std::vector<std::string>& coordinates, int sourceCode,
                     const std::string& key) const override {
    const std::string joined = joinedCoordinates(coordinates);
    WebRequest request;
    request.url = serviceUrl(Service::Tencent, "/ws/coord/v1/translate?locations=" + urlEncode(joined) +
                                                   "&type=" + std::to_string(sourceCode) + "&key=" + urlEncode(key));
    request.headers = hostLine(Service::Tencent) + "\r\n" + kServiceUserAgentLine;
    return request;
  }

  CoordinateReading read(std::string_view body, const std::vector<std::string>& coordinates) const override {
    CoordinateReading reading;
    auto status = readTencentStatus(body);
    if (!status) return {false, {}, kUnreadableReply};
    PatternMatcher points;
    points.run(kPointPattern, body);
    if (status->code == 0 && points.count() == static_cast<int>(coordinates.size())) {
      reading.ok = true;
      // The reply gives longitude first; the row keeps the input's latitude-first order.
      for (int i = 0; i < points.count(); ++i)
        reading.results.push_back(std::string(trimBlanks(points.groupText(i, 1))) + "," + std::string(trimBlanks(points.groupText(i, 0))));
    } else if (status->code == 0) {
      // "query ok" but no point to read: the row must not look converted.
      reading.state = kUnreadableReply;
    } else {
      reading.state = status->message;
    }
    return reading;
  }
};

}  // namespace

const CoordinateService& tencentConversion() {
  static const TencentConversion service;
  return service;
}

}  // namespace tessary
