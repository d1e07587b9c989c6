// tessary-cli fetch: one exchange with a service, the body to standard output. The user's
// first diagnostic when a service does not answer.

#include <unistd.h>

#include <cstdio>

#include "cli/Command.h"
#include "cli/Console.h"
#include "net/MapServiceClient.h"

namespace tessary::cli {
namespace {

class Fetch : public Command {
 public:
  Fetch() : Command("fetch", "one exchange with a service as the program makes it; the body printed") {}

  void addOptions(CLI::App& app) override {
    app.add_option("--header", headers_, "a header line, as \"Name: value\"; may be given again")
        ->option_text("LINE")
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    app.add_option("--cookie", request_.cookies, "cookies to send")->option_text("TEXT");
    app.add_flag("--no-redirect", request_.forbidRedirect, "report a redirect instead of following it");
    app.add_option("URL", request_.url, "the address to ask")->required();
  }

  int execute() override {
    for (const std::string& line : headers_) request_.headers += (request_.headers.empty() ? "" : "\r\n") + line;
    WebResponse response = MapServiceClient::fetch(request_);
    if (!response.ok()) {
      Console().line(response.errorMessage);
      return 2;
    }
    if (!response.location.empty()) Console().line("Location: " + response.location);
    // A terminal gets the body with its control characters escaped; a pipe or a file as it came.
    const std::string body = isatty(STDOUT_FILENO) == 1 ? terminalSafe(response.body, true) : response.body;
    std::fwrite(body.data(), 1, body.size(), stdout);
    return 0;
  }

 private:
  std::vector<std::string> headers_;
  WebRequest request_;
};

}  // namespace

std::unique_ptr<Command> makeFetch() {
  return std::make_unique<Fetch>();
}

}  // namespace tessary::cli
