// tessary-cli fetch: one exchange with a service, the body to standard output. The user's
// first diagnostic when a service does not answer.

#include <unistd.h>

#include <cstdio>
#include <memory>

#include "cli/Command.h"
#include "cli/Console.h"
#include "net/MapServiceClient.h"

namespace tessary::cli {
namespace {

struct Fetch {
  std::vector<std::string> headers;
  WebRequest request;
};

CommandRun setup(CLI::App& app) {
  auto fetch = std::make_shared<Fetch>();
  app.add_option("--header", fetch->headers, "a header line, as \"Name: value\"; may be given again")
      ->option_text("LINE")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  app.add_option("--cookie", fetch->request.cookies, "cookies to send")->option_text("TEXT");
  app.add_flag("--no-redirect", fetch->request.forbidRedirect, "report a redirect instead of following it");
  app.add_option("URL", fetch->request.url, "the address to ask")->required();
  return [fetch] {
    WebRequest& request = fetch->request;
    for (const std::string& line : fetch->headers) request.headers += (request.headers.empty() ? "" : "\r\n") + line;
    WebResponse response = MapServiceClient::fetch(request);
    if (!response.ok()) {
      Console().line(response.errorMessage);
      return 2;
    }
    if (!response.location.empty()) Console().line("Location: " + response.location);
    // A terminal gets the body with its control characters escaped; a pipe or a file as it came.
    const std::string body = isatty(STDOUT_FILENO) == 1 ? terminalSafe(response.body, true) : response.body;
    std::fwrite(body.data(), 1, body.size(), stdout);
    return 0;
  };
}

CommandRegistration registration("fetch", "one exchange with a service as the program makes it; the body printed",
                                 setup);

}  // namespace
}  // namespace tessary::cli
