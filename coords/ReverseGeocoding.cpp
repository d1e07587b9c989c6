// The Tencent location service's reverse geocoding "/ws/geocoder/v1/": one point a request;
// the first "address" of the reply is the point's own, later ones belong to places around it.

#include "coords/CoordinateService.h"
#include "net/PatternMatcher.h"
#include "net/ServiceAddress.h"
#include "net/TencentStatus.h"
#include "text/TextServices.h"

namespace tessary {

namespace {

constexpr const char* kAddressPattern = "address\": \"(.*?)\"";

class ReverseGeocoding : public CoordinateService {
 public:
  const Endpoint& endpoint() const override {
    static const Endpoint endpoint{Service::Tencent, 5, classifyTencentReply};
    return endpoint;
  }
  std::size_t batchLimit() const override { return 1; }

  WebRequest request(const std::vector<std::string>& coordinates, int, const std::string& key) const override {
    WebRequest request;
    request.url = serviceUrl(Service::Tencent, "/ws/geocoder/v1/?location=" + urlEncode(coordinates.at(0)) +
                                                   "&key=" + urlEncode(key) + "&get_poi=1");
    request.headers = hostLine(Service::Tencent) + "\r\n" + kServiceUserAgentLine;
    return request;
  }

  CoordinateReading read(std::string_view body, const std::vector<std::string>&) const override {
    auto status = readTencentStatus(body);
    if (!status) return {false, {}, kUnreadableReply};
    if (status->code != 0) return {false, {}, status->message};
    PatternMatcher address;
    address.run(kAddressPattern, body, false, false, false);
    // "query ok" without any address is no success.
    if (address.count() == 0) return {false, {}, kUnreadableReply};
    return {true, {decodeEscapes(address.groupText(0, 0))}, ""};
  }
};

}  // namespace

const CoordinateService& reverseGeocoding() {
  static const ReverseGeocoding service;
  return service;
}

}  // namespace tessary
