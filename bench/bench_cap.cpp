// A 100 MB reply against the client's 64 MiB body cap: the peak memory of the process before
// and after the exchange, beside the reply's size.

#include <sys/resource.h>

#include <cstdio>

#include "net/MapServiceClient.h"
#include "support/MapSim.h"

namespace {

long peakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main() {
  tessary::testing::MapSim sim;
  const long before = peakKiB();
  tessary::WebRequest r;
  r.url = sim.url("/big?mb=100");
  tessary::WebResponse res = tessary::MapServiceClient::fetch(r);
  const long after = peakKiB();
  std::printf("100 MB reply: error %d, body %zu bytes\n", res.error, res.body.size());
  std::printf("peak memory %ld KiB before, %ld KiB after: grew by %.2f x the reply's size\n", before, after,
              static_cast<double>(after - before) / (100.0 * 1024));
  return res.error == 713 ? 0 : 1;
}
