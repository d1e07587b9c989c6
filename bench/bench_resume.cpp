// kill -9 at random moments of `tessary-cli` runs against the simulator (300 ms added to every
// reply), each followed by `--store FILE --resume`: a Tencent conversion of 3,000 lines and a
// Baidu collection of 3 cities x 200 places. For each kill: the rows lost and duplicated
// (the resumed output beside an uninterrupted run's), the requests in flight at the kill (seen
// by the simulator, their outcome not in the store) and the requests sent again after it
// (the simulator's log of the killed and the resumed run beside one uninterrupted run).
// Usage: bench_resume [KILLS]   (default 20 of each; the moments are drawn from a fixed seed)

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "collect/CollectionJob.h"
#include "collect/PlaceSim.h"
#include "coords/CoordinateJob.h"
#include "coords/SimControl.h"
#include "store/SqliteStore.h"
#include "support/MapSim.h"

using namespace tessary;
using namespace tessary::testing;
using Clock = std::chrono::steady_clock;

namespace {

std::string g_folder;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// tessary-cli with `args`, its output to files in the scratch folder; not waited for.
pid_t start(const std::vector<std::string>& args) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open((g_folder + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open((g_folder + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, 1);
    dup2(err, 2);
    std::vector<char*> argv{const_cast<char*>(TESSARY_CLI_PATH)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(TESSARY_CLI_PATH, argv.data());
    _exit(127);
  }
  return pid;
}

int finish(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// The CSV's data rows (after the byte-order mark and the title row), the serial cell left out
// (a resumed collection may list the places in another order); and whether the serials run
// 1..n.
std::multiset<std::string> dataRows(const std::string& path, bool& serialsInOrder) {
  std::istringstream in(slurp(path));
  std::multiset<std::string> rows;
  std::string line;
  std::getline(in, line);
  serialsInOrder = true;
  for (std::size_t n = 1; std::getline(in, line); ++n) {
    const std::size_t comma = line.find(',');
    serialsInOrder = serialsInOrder && line.substr(0, comma) == std::to_string(n);
    rows.insert(line.substr(comma + 1));
  }
  return rows;
}

struct Case {
  const char* name;
  std::function<void(const std::string& tag)> configure;                // the simulator for one run
  std::function<std::vector<std::string>(const std::string&)> log;      // requests seen for a tag
  std::function<std::vector<std::string>(const std::string&)> argsFor;  // args with a tag in them
  std::function<std::size_t(SqliteStore&)> settled;                     // requests whose outcome is stored
};

struct Totals {
  int kills = 0, finishedFirst = 0, resumeFailed = 0;
  std::size_t lost = 0, duplicated = 0, repeated = 0, inFlight = 0, repeatedOverInFlight = 0, badSerials = 0;
};

void runCase(const Case& c, int kills, std::mt19937& random) {
  const std::string out = g_folder + "/out.csv", store = g_folder + "/run.db";
  // The whole result and its length in time, from a run nobody stopped.
  const std::string reference = c.name + std::string("-whole");
  c.configure(reference);
  std::vector<std::string> args = c.argsFor(reference);
  args.insert(args.end(), {"-o", g_folder + "/whole.csv"});
  const auto started = Clock::now();
  if (int status = finish(start(args)); status != 0) {
    std::fprintf(stderr, "%s: the uninterrupted run ended with status %d:\n%s", c.name, status,
                 slurp(g_folder + "/stderr").c_str());
    std::exit(1);
  }
  const double length = std::chrono::duration<double>(Clock::now() - started).count();
  const std::size_t wholeRequests = c.log(reference).size();
  bool serials = true;
  const std::multiset<std::string> whole = dataRows(g_folder + "/whole.csv", serials);

  Totals t;
  std::uniform_real_distribution<double> moment(0.05, 0.95);
  for (int k = 0; k < kills; ++k) {
    const std::string tag = c.name + std::string("-") + std::to_string(k);
    c.configure(tag);
    std::filesystem::remove(store);
    std::filesystem::remove(out);
    std::vector<std::string> killed = c.argsFor(tag);
    killed.insert(killed.end(), {"--store", store, "-o", out});
    const pid_t pid = start(killed);
    std::this_thread::sleep_for(std::chrono::duration<double>(moment(random) * length));
    kill(pid, SIGKILL);
    if (finish(pid) != -SIGKILL) {
      ++t.finishedFirst;
      continue;
    }
    ++t.kills;
    // Requests sent just before the kill reach the simulator's log a moment later.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::size_t seenAtKill = c.log(tag).size();
    std::size_t settled = 0;
    {
      SqliteStore kept(store);
      settled = c.settled(kept);
    }
    const std::size_t inFlight = seenAtKill - std::min(seenAtKill, settled);

    std::vector<std::string> resumed = c.argsFor(tag);
    resumed.insert(resumed.end(), {"--store", store, "--resume", "-o", out});
    if (int status = finish(start(resumed)); status != 0) {
      ++t.resumeFailed;
      std::fprintf(stderr, "%s kill %d: the resumed run ended with status %d:\n%s", c.name, k, status,
                   slurp(g_folder + "/stderr").c_str());
      continue;
    }
    const std::multiset<std::string> got = dataRows(out, serials);
    t.badSerials += !serials;
    for (auto it = whole.begin(); it != whole.end(); it = whole.upper_bound(*it))
      t.lost += got.count(*it) < whole.count(*it) ? whole.count(*it) - got.count(*it) : 0;
    for (auto it = got.begin(); it != got.end(); it = got.upper_bound(*it))
      t.duplicated += got.count(*it) > whole.count(*it) ? got.count(*it) - whole.count(*it) : 0;
    const std::size_t sent = c.log(tag).size();
    const std::size_t repeated = sent > wholeRequests ? sent - wholeRequests : 0;
    t.repeated += repeated;
    t.inFlight += inFlight;
    t.repeatedOverInFlight += repeated > inFlight;
    std::printf("  %s kill %2d: requests in flight %2zu, sent again %2zu\n", c.name, k, inFlight, repeated);
  }
  std::printf(
      "%-10s %2d kills (%d ended before their moment, %d resumes failed), uninterrupted %.1f s, %zu requests, %zu "
      "rows:\n"
      "           rows lost %zu, rows duplicated %zu, serials out of order %zu; requests in flight at the kills "
      "%zu, sent again %zu; kills where more were sent again than were in flight: %zu\n",
      c.name, t.kills, t.finishedFirst, t.resumeFailed, length, wholeRequests, whole.size(), t.lost, t.duplicated,
      t.badSerials, t.inFlight, t.repeated, t.repeatedOverInFlight);
}

}  // namespace

int main(int argc, char** argv) {
  const int kills = argc > 1 ? std::atoi(argv[1]) : 20;
  char pattern[] = "/tmp/tessary-bench-resume-XXXXXX";
  g_folder = mkdtemp(pattern);
  setenv("TMPDIR", g_folder.c_str(), 1);
  setenv("TESSARY_KEYS_INI", (g_folder + "/keys.ini").c_str(), 1);
  MapSim sim;
  sim.becomeServiceBase();
  std::mt19937 random(20261212);

  {
    std::ofstream in(g_folder + "/lines.txt");
    for (int i = 0; i < 3000; ++i) in << 30 + i / 100 << '.' << 1000 + i % 100 << ",116.4\n";
  }
  const Case conversion{
      "convert", [&](const std::string& key) { configureKey(sim, key, "latency=300&rate=0"); },
      [&](const std::string& key) { return requestLog(sim, key); },
      [&](const std::string& key) {
        return std::vector<std::string>{
            "convert", "--to", "tencent", "--from", "gps", "--key", key, "--rate", "10", "-i", g_folder + "/lines.txt"};
      },
      // A request asks 100 rows; its rows are settled together.
      [](SqliteStore& store) {
        const std::size_t rows = store.rowCount(pageTexts(CoordinatePage::TencentConversion).list,
                                                stateBit(ItemState::Done) | stateBit(ItemState::Refused));
        return (rows + 99) / 100;
      }};
  const Case collection{"collect",
                        // "咖啡~TAG#200": the places of "咖啡#200", with a log of their own.
                        [&](const std::string& tag) { configureTag(sim, "咖啡~" + tag + "#200", "latency=300"); },
                        [&](const std::string& tag) {
                          std::vector<std::string> targets;
                          for (const SeenRequest& r : placeLog(sim, "咖啡~" + tag + "#200"))
                            targets.push_back(r.target);
                          return targets;
                        },
                        [&](const std::string& tag) {
                          return std::vector<std::string>{"collect",
                                                          "--service",
                                                          "baidu",
                                                          "--city",
                                                          "北京",
                                                          "--city",
                                                          "上海",
                                                          "--city",
                                                          "广州",
                                                          "--keyword",
                                                          "咖啡~" + tag + "#200",
                                                          "--rate",
                                                          "10"};
                        },
                        [](SqliteStore& store) {
                          std::size_t pages = 0;
                          if (auto run = store.lastRun(CollectionJob::kList))
                            for (const StoredItem& item : store.items(run->id))
                              pages += item.kind == "page" && item.state != ItemState::Waiting;
                          return pages;
                        }};
  runCase(conversion, kills, random);
  runCase(collection, kills, random);
  std::filesystem::remove_all(g_folder);
}
