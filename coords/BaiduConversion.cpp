// The Baidu map API's coordinate conversion "/geoconv/v1/": up to 100 coordinates
// (longitude,latitude) a request, answered as compact JSON inside the named callback.

#include "coords/CoordinateService.h"
#include "net/PatternMatcher.h"
#include "net/ServiceAddress.h"
#include "text/TextServices.h"

namespace tessary {

namespace {

constexpr const char* kPointPattern = "{\"x\":(.*?),\"y\":(.*?)}";
constexpr const char* kStatusPattern = "status\":(.*?),";
constexpr const char* kMessagePattern = "message\":\"(.*?)\"";

std::optional<long> status(std::string_view body) {
  PatternMatcher m;
  m.run(kStatusPattern, body, false, false, false);
  if (m.count() == 0) return std::nullopt;
  std::string text{trimBlanks(m.groupText(0, 0))};
  char* end = nullptr;
  long code = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || *end) return -1;  // a status, but no number: not a success
  return code;
}

class BaiduConversion : public CoordinateService {
 public:
  const Endpoint& endpoint() const override {
    // The published allowance of a personal key for the keyed services: 3 requests a second.
    static const Endpoint endpoint{Service::BaiduApi, 3, classifyBaiduConversionReply};
    return endpoint;
  }
  std::size_t batchLimit() const override { return 100; }

  WebRequest request(const std::vector<std::string>& coordinates, int sourceCode,
                     const std::string& key) const override {
    const std::string joined = joinedCoordinates(coordinates);
    WebRequest request;
    request.url = serviceUrl(Service::BaiduApi, "/geoconv/v1/?coords=" + urlEncode(joined) + "&from=" +
                                                    std::to_string(sourceCode) + "&to=5&ak=" + urlEncode(key) +
                                                    "&callback=BMap._rd._cbk14213");
    request.headers = hostLine(Service::BaiduApi) + "\r\n" + kServiceUserAgentLine + "\r\n";
    return request;
  }

  CoordinateReading read(std::string_view body, const std::vector<std::string>& coordinates) const override {
    CoordinateReading reading;
    reading.state = kMalformedLineState;
    PatternMatcher points;
    points.run(kPointPattern, body);
    if (status(body) != 0 || points.count() != static_cast<int>(coordinates.size())) return reading;
    reading.ok = true;
    for (int i = 0; i < points.count(); ++i)
      reading.results.push_back(std::string(trimBlanks(points.groupText(i, 0))) + "," + std::string(trimBlanks(points.groupText(i, 1))));
    return reading;
  }
};

}  // namespace

// 2xx are key and application errors, 301 and 302 the quotas (for good, for the day), 401 and
// 402 the concurrency limits.
ReplyVerdict classifyBaiduConversionReply(const std::string& body) {
  auto code = status(body);
  if (!code) return {ReplyKind::Unreadable, {}};
  PatternMatcher message;
  message.run(kMessagePattern, body, false, false, false);
  std::string reason = decodeEscapes(message.groupText(0, 0));
  if (reason.empty()) reason = "百度服务返回状态 " + std::to_string(*code);
  if (*code == 401 || *code == 402) return {ReplyKind::OverLimit, reason};
  if (*code == 301 || *code == 302) return {ReplyKind::QuotaUsedUp, reason};
  if (*code >= 200 && *code <= 299) return {ReplyKind::KeyRefused, reason};
  return {ReplyKind::Good, {}};
}

const CoordinateService& baiduConversion() {
  static const BaiduConversion service;
  return service;
}

}  // namespace tessary
