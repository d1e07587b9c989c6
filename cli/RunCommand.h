#pragma once
// What the run commands (collect, convert, geocode) share: their common options, the key and
// pace lookup, the store that keeps the run (--store FILE, or a throwaway one), a new run or
// the stored one continued, the wait for the run with Ctrl-C as its stop button, the output
// streamed from the store, and the exit status with the way to go on. RunCommand goes through
// these steps; each command fills in what is its own.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "cli/Console.h"
#include "io/KeysFile.h"
#include "io/ListFile.h"
#include "io/RowSource.h"
#include "runs/RunOutcome.h"
#include "runs/RunStore.h"
#include "store/StoreLock.h"

namespace tessary::cli {

struct CommandOptions {
  std::string output;          // -o; empty: CSV on standard output
  std::string key;             // --key
  std::optional<double> rate;  // --rate
  std::string store;           // --store; empty: a throwaway store
  bool resume = false;         // --resume
  std::int64_t resumeRun = 0;  // --resume RUN: exactly that run; 0: the list's last one
  bool waitQuota = false;      // --wait-quota
};

// -i FILE: the command's input lines.
CLI::Option* addInputOption(CLI::App& command, std::string& input);
// -o FILE: where the results go, by the name's ending.
void addOutputOption(CLI::App& command, std::string& output, const std::string& formats);
// The endings -o knows, for the help: ".xls, .xlsx, .geojson, ..., else CSV".
std::string outputNames();
// "无法写入标准输出（…）": the results could not be written to standard output (errno).
std::string cannotWriteStandardOutput(int error);

// keys.ini (io/KeysFile), the window's own settings file, for a command to read. One that is
// there but cannot be read is named, with the reason, the first time.
std::string keysIni(Console& console);
// The key text for a service (one key or several): --key, else the environment variable, else
// keys.ini.
std::string resolveKey(const std::string& given, const char* environmentName, KeySection section, Console& console);
// The requests a second the service allows each key: --rate, else keys.ini's "rate" entry.
std::optional<double> resolveRate(std::optional<double> given, KeySection section, Console& console);

// When the section's keys' daily quotas renew, in seconds after 00:00 China time: keys.ini's
// "quota_reset", else midnight. False, with the message said, for an entry that is no time.
bool resolveQuotaReset(KeySection section, int& seconds, Console& console);

// A run's quota texts: the estimate, and the first text of a wait for the reset, as lines;
// the wait's later texts (the time left) on the progress line.
class QuotaLines {
 public:
  explicit QuotaLines(Console& console) : console_(console) {}
  void show(const std::string& text);

 private:
  Console& console_;
  bool waiting_ = false;
};

// Stops a run on Ctrl-C or SIGTERM as the stop button does, while it lives; a second one
// during the output ends the program (an unfinished output file never takes its name).
class Interrupts {
 public:
  Interrupts();
  ~Interrupts();
  // Waits for the run, stopping it once interrupted.
  template <typename Run>
  static void waitFor(Run& run) {
    while (run.running()) {
      if (interrupted()) run.stop();
      pause();
    }
    run.wait();
  }
  static bool interrupted();

 private:
  static void pause();
};

// What a run command writes, read from the store as it is written.
struct ListRows {
  std::vector<std::string> titles;  // the list's columns
  RowSource rows;
  // GeoJSON and KML carry every field (collected places: phone, id, service, keyword).
  std::vector<std::string> fieldTitles;
  RowSource fieldRows;
  RowPoint point;
};

class RunCommand : public Command {
 public:
  ~RunCommand() override;
  // Exit status: 0 every item succeeded; 1 some failed, the output could not be written, or the
  // run stopped where it cannot go on; 2 it could not start; 3 it ended before its end and can
  // go on (the way to do so is said).
  int execute() final;

 protected:
  using Command::Command;
  // -o, --key, --rate, --store and --resume, after the command's own options.
  void addRunOptions(CLI::App& app);

  // What each command fills in, in the order execute() asks for it. The run's list in the store
  // and what the run does, for messages ("采集", "转换"):
  virtual std::string list() const = 0;
  virtual std::string work() const = 0;
  // Every list the run keeps rows on (several services: one each).
  virtual std::vector<std::string> lists() const { return {list()}; }
  // Before the store opens: false, with the message said, when the command cannot start.
  virtual bool prepare() { return true; }
  // Makes the run on the store; false, said, when it cannot start.
  virtual bool open() = 0;
  // With --resume: the refusal when inputs given again are not those of the stored run, else "".
  virtual std::string differs(RunRecord& last) = 0;
  // A new run, or the stored unfinished one continued: the refusal, or "" once it runs.
  virtual std::string start() = 0;
  virtual std::string resume() = 0;
  // Waits for the run (Interrupts::waitFor).
  virtual void waitForRun() = 0;
  // After the run, before its list is written: false, said, when nothing is to be written.
  virtual bool afterRun() { return true; }
  // The list to write: RunCommand::storedRows with the command's own rows.
  virtual ListRows rows() = 0;
  virtual RunOutcome outcome() const = 0;
  // Every item succeeded.
  virtual bool succeeded(const RunOutcome& outcome) const { return outcome.allGood(); }
  // The stored run can go on: it stopped early or left items to ask again.
  virtual bool canGoOn() const = 0;
  // The run --resume continues and the way to go on names: the list's last run.
  virtual std::optional<RunRecord> lastRun() { return store().lastRun(list()); }
  // What starts the command again, for the way to go on ("convert --to tencent").
  virtual std::string words() const { return name; }

  RunStore& store() { return *store_; }
  // The run's list from position 0 on, read in slices, each made a row by `toRow`.
  RowSource storedRows(std::function<Row(StoredRow&)> toRow);
  // The refusals of --resume: no run to continue, inputs given again that differ (`what`) from
  // the stored `run` ("采集", "运行").
  std::string nothingToResume() const;
  std::string inputsDiffer(const char* run, const char* what) const;

  CommandOptions options;
  Console console;

 private:
  // The file --store names, or a throwaway one in a folder of its own under the temporary
  // folder, removed at the end unless the run can go on from it. False, with the message,
  // when the file cannot be used (or --resume names none, or another run holds it: one run per
  // store file at a time, the window's included).
  bool openStore(std::string& error);
  // From the store opened to the exit status.
  int runOnStore();
  // The way to go on, naming the list's last run: a later run on the file replaces it, and the
  // hint then continues nothing rather than that other run.
  std::string goOnHint();
  // The store file this command made, removed with its journal files: a refused start.
  void removeMadeStore();

  std::unique_ptr<StoreLock> lock_;  // after the store, which closes first
  std::unique_ptr<RunStore> store_;
  std::string storePath_;        // absolute, for messages
  std::string throwawayFolder_;  // empty: the user's own file
  bool keepStore_ = false;
  bool madeStore_ = false;  // the user's file did not exist before this command
  bool started_ = false;  // the run started (or the stored one went on)
};

}  // namespace tessary::cli
