#pragma once
// One HTTP exchange with a map service: request in; body, headers, cookies,
// redirect target and a numbered error out.

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace tessary {

struct Timeouts {
  int resolveMs = 10'000;
  int connectMs = 10'000;
  int sendMs = 30'000;
  int receiveMs = 30'000;  // longest silence allowed while waiting for or reading the reply
};

struct WebRequest {
  std::string url;
  std::string method = "GET";  // GET, POST, HEAD or PUT
  std::string body;
  std::string cookies;  // "a=1; b=2"
  std::string headers;  // caller's lines separated by "\r\n"; completed by the client
  bool forbidRedirect = false;
  std::string proxy;  // "host:port"
  std::string proxyUser;
  std::string proxyPassword;
  Timeouts timeouts;
  std::size_t maxBodyBytes = 64u << 20;
  // Set from another thread to abandon the exchange; fetch then returns within a second.
  const std::atomic<bool>* cancel = nullptr;
};

struct WebResponse {
  std::string body;     // UTF-8 text after charset handling
  std::string headers;  // raw header block of the final response, lines ended by "\r\n"
  std::string cookies;  // "a=1; b=2" from every Set-Cookie line
  std::string location;
  int status = 0;  // HTTP status code of the final response, 0 when none arrived
  int error = 0;   // 0 or one of the numbered errors 700..713
  std::string errorMessage;  // the numbered message exactly as the user sees it
  bool cancelled = false;    // the caller's cancel flag ended the exchange

  bool ok() const { return error == 0; }
};

// The numbered messages. There is no 706.
std::string_view webErrorMessage(int code);

class MapServiceClient {
 public:
  static WebResponse fetch(const WebRequest& request);
};

// One exchange that a caller drives, alone or beside others, on a libcurl multi handle: fetch()
// drives one by itself, the run engine (net/Exchange) many at once.
class Transfer {
 public:
  explicit Transfer(WebRequest request);
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // The easy handle to add to a multi handle; nullptr when the request failed before anything
  // was sent (result() then holds its numbered error).
  CURL* handle() const;
  // Called between rounds of the multi handle: true when the exchange has been silent longer
  // than its send or receive timeout allows (result() then holds 711, 712 or 713).
  bool timedOut(std::chrono::steady_clock::time_point now);
  // The response once libcurl has reported the transfer done with `code`.
  WebResponse finish(CURLcode code);
  // The response of a transfer given up: on the caller's cancel, or after timedOut().
  WebResponse result(bool cancelled = false);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The caller's block completed with the default lines and the cookie line, each ended by
// "\r\n". fetch sends this block; exposed for tests.
std::string completeHeaders(std::string_view callerHeaders, std::string_view cookies);

}  // namespace tessary
