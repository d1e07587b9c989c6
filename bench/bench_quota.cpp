// A collection that outlasts its keys' daily quotas, through `tessary-cli collect --wait-quota`
// against the simulator: two Tencent keys of 50 requests a day (bench_quota [PER_DAY]) and a
// reset a few seconds away (keys.ini's quota_reset, the simulator's quotaReset), for 15 keywords
// of 200 places (150 pages). The run waits, carries on and ends complete. Printed: the estimates
// it showed beside the requests it used, the days and waits, the rows and the exit status; then
// the same collection again on the same store, whose estimate now knows the keys' day from the
// ledger.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "collect/PlaceSim.h"
#include "net/KeyPool.h"
#include "runs/Quota.h"
#include "store/SqliteStore.h"
#include "support/CliProcess.h"
#include "support/MapSim.h"

using namespace tessary;
using namespace tessary::testing;
using namespace std::chrono_literals;

namespace {

std::string g_folder;

int runCli(const std::vector<std::string>& args) {
  return finishCli(startCli(TESSARY_CLI_PATH, args, g_folder));
}

int chinaTimeOfDay(WallClock::time_point at) {
  const long long seconds = std::chrono::floor<std::chrono::seconds>(at + 8h).time_since_epoch().count();
  return static_cast<int>(seconds % 86400);
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // The progress line's redraws end with a carriage return: keep what each says last.
    if (auto cr = line.find_last_of('\r'); cr != std::string::npos) line = line.substr(cr + 1);
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

void collectOnce(MapSim& sim, const std::string& tag, int perDay, const std::string& keysIni, const std::string& store) {
  // The same two keys each time, so that the ledger knows them the second time.
  const std::string a = "bench-quota-key-a1b2", b = "bench-quota-key-c3d4";
  // The quotas renew 8 seconds from now, in the simulator and for the run alike.
  const int reset = chinaTimeOfDay(WallClock::now() + 8s);
  for (const std::string& key : {a, b})
    configurePlaceKey(sim, key, "rate=0&quota=" + std::to_string(perDay) + "&quotaReset=" + resetTimeText(reset));
  std::ofstream(keysIni) << "[tencent]\nquota_reset=" << resetTimeText(reset) << "\n";

  std::vector<std::string> args{"collect", "--service", "tencent", "--city", "合肥", "--key", a + ";" + b,
                                "--rate", "50", "--wait-quota", "--store", store, "-o", g_folder + "/out.csv"};
  for (int k = 0; k < 15; ++k) args.insert(args.end(), {"--keyword", "额" + tag + std::to_string(k) + "#200"});
  const auto started = std::chrono::steady_clock::now();
  const int status = runCli(args);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  const std::string csv = fileText(g_folder + "/out.csv");
  const auto rows = static_cast<std::size_t>(std::count(csv.begin(), csv.end(), '\n'));
  static std::size_t before = 0;  // the keys' requests in the runs before
  const std::size_t usedA = placeLog(sim, a, true).size(), usedB = placeLog(sim, b, true).size();
  const std::size_t used = usedA + usedB - before;
  before = usedA + usedB;
  std::cout << "  exit status " << status << ", " << (rows ? rows - 1 : 0) << " places listed, " << seconds
            << " s\n  requests used: " << used << "\n  what the run said:\n";
  for (const std::string& line : linesOf(fileText(g_folder + "/stderr")))
    if (line.starts_with("至少") || line.starts_with("约") || line.starts_with("配额") || line.starts_with("密钥"))
      std::cout << "    " << line << "\n";
  SqliteStore ledger(store);
  long places = 0;
  for (const std::string& key : {a, b})
    for (const KeyDay& day : ledger.keyDays("tencent-place", keyHash(key))) places += day.places;
  std::cout << "  places by the ledger, both runs so far: " << places << "\n";
}

}  // namespace

int main(int argc, char** argv) {
  const int perDay = argc > 1 ? std::atoi(argv[1]) : 50;
  char folder[] = "/tmp/bench-quota-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  g_folder = folder;
  const std::string keysIni = g_folder + "/keys.ini", store = g_folder + "/run.db";
  setenv("TESSARY_KEYS_INI", keysIni.c_str(), 1);
  MapSim sim;
  sim.becomeServiceBase();
  std::cout << "Two Tencent keys of " << perDay << " requests a day, 15 keywords x 200 places, reset 8 s away\n"
            << "First run (the ledger knows nothing of the keys: the published allowance, 200 a day):\n";
  collectOnce(sim, "1", perDay, keysIni, store);
  std::cout << "Second run on the same store (the ledger knows what each key got through a day):\n";
  collectOnce(sim, "2", perDay, keysIni, store);
  std::filesystem::remove_all(g_folder);
}
