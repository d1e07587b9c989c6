// Stops (SIGINT, the command line's Ctrl-C) and kills (kill -9) at random moments of
// `tessary-cli` runs against the simulator (300 ms added to every reply), each followed by
// `--store FILE --resume`: a Tencent conversion of 3,000 lines; collections on each service
// (Baidu and Amap: 3 cities x 200 places; Tencent: 6 keywords of 40-70 places in one city), on
// the keyed Amap and Baidu place APIs at their default pace (3 cities x 190 and 140 places, under
// the most a query pages out), and complete collections of the dense city on Tencent and on the
// Amap and Baidu APIs. For each interruption: the rows lost and duplicated (the resumed output
// beside an uninterrupted run's), the requests in flight at the interruption (seen by the
// simulator, their outcome not in the store) and the requests sent again after it (the
// simulator's log of the interrupted and the resumed run beside one uninterrupted run). The
// simulator does not limit the keys' pace here: a resumed run that starts a moment after the
// last one would otherwise be refused for speed, and those requests are asked again for a reason
// of the service's, not of the resume.
// Usage: bench_resume [TIMES [CASE...]]   (default 10 stops and 10 kills of each case, every
// case unless named: convert baidu amap amap-api baidu-api tencent complete complete-amap
// complete-baidu; the moments are drawn from a fixed seed)

#include <signal.h>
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
#include "support/CliProcess.h"
#include "support/MapSim.h"

using namespace tessary;
using namespace tessary::testing;
using Clock = std::chrono::steady_clock;

namespace {

std::string g_folder;

pid_t start(const std::vector<std::string>& args) {
  return startCli(TESSARY_CLI_PATH, args, g_folder);
}

// The CSV's data rows (after the byte-order mark and the title row), the serial cell left out
// (a resumed collection may list the places in another order), and the run's tag where a cell
// names the keyword (Amap's category); and whether the serials run 1..n.
std::multiset<std::string> dataRows(const std::string& path, const std::string& tag, bool& serialsInOrder) {
  std::istringstream in(fileText(path));
  std::multiset<std::string> rows;
  std::string line;
  std::getline(in, line);
  serialsInOrder = true;
  for (std::size_t n = 1; std::getline(in, line); ++n) {
    const std::size_t comma = line.find(',');
    serialsInOrder = serialsInOrder && line.substr(0, comma) == std::to_string(n);
    std::string row = line.substr(comma + 1);
    for (std::size_t at; (at = row.find(tag)) != std::string::npos;) row.erase(at, tag.size());
    rows.insert(row);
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
  int interrupted = 0, finishedFirst = 0, resumeFailed = 0;
  std::size_t lost = 0, duplicated = 0, repeated = 0, inFlight = 0, repeatedOverInFlight = 0, badSerials = 0;
};

void runCase(const Case& c, int signal, int times, std::mt19937& random) {
  const char* how = signal == SIGKILL ? "kill" : "stop";
  const std::string out = g_folder + "/out.csv", store = g_folder + "/run.db";
  // The whole result and its length in time, from a run nobody stopped.
  const std::string reference = c.name + std::string("-whole-") + how;
  c.configure(reference);
  std::vector<std::string> args = c.argsFor(reference);
  args.insert(args.end(), {"-o", g_folder + "/whole.csv"});
  const auto started = Clock::now();
  if (int status = finishCli(start(args)); status != 0) {
    std::fprintf(stderr, "%s: the uninterrupted run ended with status %d:\n%s", c.name, status,
                 fileText(g_folder + "/stderr").c_str());
    std::exit(1);
  }
  const double length = std::chrono::duration<double>(Clock::now() - started).count();
  const std::size_t wholeRequests = c.log(reference).size();
  bool serials = true;
  const std::multiset<std::string> whole = dataRows(g_folder + "/whole.csv", reference, serials);

  Totals t;
  std::uniform_real_distribution<double> moment(0.05, 0.95);
  for (int k = 0; k < times; ++k) {
    const std::string tag = c.name + std::string("-") + how + std::to_string(k);
    c.configure(tag);
    std::filesystem::remove(store);
    std::filesystem::remove(out);
    std::vector<std::string> killed = c.argsFor(tag);
    killed.insert(killed.end(), {"--store", store, "-o", out});
    const pid_t pid = start(killed);
    std::this_thread::sleep_for(std::chrono::duration<double>(moment(random) * length));
    kill(pid, signal);
    // A stopped run ends resumable (status 3); one that was through first ends with 0.
    if (finishCli(pid) != (signal == SIGKILL ? -SIGKILL : 3)) {
      ++t.finishedFirst;
      continue;
    }
    ++t.interrupted;
    // Requests sent just before the interruption reach the simulator's log a moment later.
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
    if (int status = finishCli(start(resumed)); status != 0) {
      ++t.resumeFailed;
      std::fprintf(stderr, "%s %s %d: the resumed run ended with status %d:\n%s", c.name, how, k, status,
                   fileText(g_folder + "/stderr").c_str());
      continue;
    }
    const std::multiset<std::string> got = dataRows(out, tag, serials);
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
    std::printf("  %s %s %2d: requests in flight %2zu, sent again %2zu\n", c.name, how, k, inFlight, repeated);
  }
  std::printf(
      "%-14s %2d %ss (%d ended before their moment, %d resumes failed), uninterrupted %.1f s, %zu requests, %zu "
      "rows:\n"
      "               rows lost %zu, rows duplicated %zu, serials out of order %zu; requests in flight at the %ss "
      "%zu, sent again %zu; %ss where more were sent again than were in flight: %zu\n",
      c.name, t.interrupted, how, t.finishedFirst, t.resumeFailed, length, wholeRequests, whole.size(), t.lost,
      t.duplicated, t.badSerials, how, t.inFlight, t.repeated, how, t.repeatedOverInFlight);
}

// A collection of `keywords` (each "STEM#PLACES"; the tag makes a log of their own for each
// run) with `args` before them; its pages (or rectangles) are settled once the store has them
// other than waiting.
Case collectionCase(const char* name, MapSim& sim, std::vector<std::string> args, std::vector<std::string> keywords,
                    const char* kind) {
  auto tagged = [keywords](const std::string& tag) {
    std::vector<std::string> words;
    for (const std::string& keyword : keywords) {
      const std::size_t hash = keyword.find('#');
      words.push_back(keyword.substr(0, hash) + "~" + tag + keyword.substr(hash));
    }
    return words;
  };
  return Case{name,
              [&sim, tagged](const std::string& tag) {
                for (const std::string& word : tagged(tag)) configureTag(sim, word, "latency=300");
              },
              [&sim, tagged](const std::string& tag) {
                std::vector<std::string> targets;
                for (const std::string& word : tagged(tag))
                  for (const SeenRequest& r : placeLog(sim, word)) targets.push_back(r.target);
                return targets;
              },
              [args, tagged](const std::string& tag) {
                std::vector<std::string> all = args;
                for (const std::string& word : tagged(tag)) all.insert(all.end(), {"--keyword", word});
                return all;
              },
              [kind](SqliteStore& store) {
                std::size_t settled = 0;
                if (auto run = store.lastRun(CollectionJob::kList))
                  for (const StoredItem& item : store.items(run->id))
                    settled += item.kind == kind && item.state != ItemState::Waiting;
                return settled;
              }};
}

}  // namespace

int main(int argc, char** argv) {
  const int times = argc > 1 ? std::atoi(argv[1]) : 10;
  char pattern[] = "/tmp/tessary-bench-resume-XXXXXX";
  g_folder = mkdtemp(pattern);
  setenv("TMPDIR", g_folder.c_str(), 1);
  setenv("TESSARY_KEYS_INI", (g_folder + "/keys.ini").c_str(), 1);
  MapSim sim;
  sim.becomeServiceBase();
  std::mt19937 random(20261212);
  const std::string key = "bench-resume-key";
  configurePlaceKey(sim, key, "rate=0");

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
  const std::vector<Case> cases{
      conversion,
      collectionCase("baidu", sim,
                     {"collect", "--service", "baidu", "--city", "北京", "--city", "上海", "--city", "广州", "--rate", "10"},
                     {"咖啡#200"}, "page"),
      collectionCase("amap", sim,
                     {"collect", "--service", "amap", "--city", "北京|110000", "--city", "上海|310000", "--city",
                      "广州|440100", "--rate", "10"},
                     {"咖啡#200"}, "page"),
      collectionCase("amap-api", sim,
                     {"collect", "--service", "amap", "--api", "--city", "北京|110000", "--city", "上海|310000",
                      "--city", "广州|440100", "--key", key},
                     {"咖啡#190"}, "page"),
      collectionCase("baidu-api", sim,
                     {"collect", "--service", "baidu", "--api", "--city", "北京", "--city", "上海", "--city", "广州",
                      "--key", key},
                     {"咖啡#140"}, "page"),
      collectionCase("tencent", sim, {"collect", "--service", "tencent", "--city", "上海", "--key", key},
                     {"咖啡#40", "茶#45", "面包#50", "书店#55", "花店#60", "药店#70"}, "page"),
      collectionCase("complete", sim,
                     {"collect", "--service", "tencent", "--complete", "--city", "稠城", "--key", key},
                     {"餐厅#600"}, "rectangle"),
      collectionCase("complete-amap", sim,
                     {"collect", "--service", "amap", "--complete", "--city", "稠城|990100", "--key", key},
                     {"餐厅#600"}, "rectangle"),
      collectionCase("complete-baidu", sim,
                     {"collect", "--service", "baidu", "--complete", "--city", "稠城", "--key", key},
                     {"餐厅#600"}, "rectangle"),
  };
  const std::set<std::string> chosen(argv + std::min(argc, 2), argv + argc);
  for (const Case& c : cases)
    if (chosen.empty() || chosen.count(c.name))
      for (int signal : {SIGINT, SIGKILL}) runCase(c, signal, times, random);
  std::filesystem::remove_all(g_folder);
}
