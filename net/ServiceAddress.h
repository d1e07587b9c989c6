#pragma once
// Where each service lives. The environment variable TESSARY_SERVICE_BASE (for example
// "http://127.0.0.1:8080") sends every request to that address instead, while the Host
// line still names the public host, so one local simulator can stand in for all services.

#include <string>
#include <string_view>

namespace tessary {

// A service by its public host. The services the program knows from the start are named here;
// a place service's record names its own.
struct Service {
  std::string_view host;

  static const Service BaiduMap;  // Baidu map site: city lookup
  static const Service BaiduApi;  // Baidu map API: place search, coordinate conversion
  static const Service Amap;      // Amap web site: place search
  static const Service AmapApi;   // Amap WebService API: keyed place and district search
  static const Service Tencent;   // Tencent location service WebService API
  static const Service Maker;     // our own server: the notice

  friend bool operator==(const Service&, const Service&) = default;
  friend auto operator<=>(const Service&, const Service&) = default;
};

inline constexpr Service Service::BaiduMap{"map.baidu.com"};
inline constexpr Service Service::BaiduApi{"api.map.baidu.com"};
inline constexpr Service Service::Amap{"www.amap.com"};
inline constexpr Service Service::AmapApi{"restapi.amap.com"};
inline constexpr Service Service::Tencent{"apis.map.qq.com"};
inline constexpr Service Service::Maker{"www.tessary.cn"};

inline std::string_view publicHost(Service service) { return service.host; }
// Full address of pathAndQuery ("/ws/coord/v1/translate?...") on the service.
std::string serviceUrl(Service service, std::string_view pathAndQuery);
// The "Host: ..." line naming the service's public host, without a line end.
std::string hostLine(Service service);

// The User-Agent line every service request carries, without a line end.
inline constexpr const char* kServiceUserAgentLine =
    "User-Agent: Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/45.0.2454.101 Safari/537.36";

}  // namespace tessary
