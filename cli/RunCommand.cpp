#include "cli/RunCommand.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "io/ListFile.h"
#include "runs/Quota.h"
#include "store/SqliteStore.h"
#include "text/TextServices.h"

namespace tessary::cli {

namespace {

constexpr std::size_t kRowsPerRead = 2000;

volatile std::sig_atomic_t g_interrupted = 0;
void onInterrupt(int) {
  g_interrupted = 1;
}

// A path as one word for a shell, to be pasted as it is shown.
std::string shellWord(const std::string& text) {
  if (text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+=:,") ==
      std::string::npos)
    return text;
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Writes the list to `output` in the format its ending asks for (io/OutputFormat), or as CSV to
// standard output. False, with the message said, when it could not be written.
bool writeOutput(const std::string& output, const ListRows& list, Console& console) {
  if (output.empty() || output == "-") {
    // A terminal shows the texts, escaped as every message is; a pipe or a file gets them as they are.
    RowSource rows = list.rows;
    if (isatty(STDOUT_FILENO) == 1)
      rows = [&list](const std::function<void(const Row&)>& take) {
        Row safe;
        list.rows([&](const Row& row) {
          safe.clear();
          for (const std::string& cell : row) safe.push_back(terminalSafe(cell));
          take(safe);
        });
      };
    int error = 0;
    if (writeCsvStream(stdout, list.titles, rows, error)) return true;
    console.line(cannotWriteStandardOutput(error));
    return false;
  }
  const bool everyField = outputFormatFor(output).points;
  const ExportResult result = writeListFile(output, {}, everyField ? list.fieldTitles : list.titles,
                                            everyField ? list.fieldRows : list.rows, list.point);
  if (!result.message.empty()) console.line(result.ok || result.message.starts_with("导出失败") ? result.message
                                                                                               : "导出失败：" + result.message);
  return result.ok;
}

// A run that ended in the store without a session of this command (--resume of a run that had
// already ended): its counts, for the exit status.
RunOutcome storedOutcome(RunStore& store, const std::vector<std::string>& lists) {
  RunOutcome outcome;
  for (const std::string& list : lists) {
    outcome.found += store.rowCount(list, stateBit(ItemState::Done));
    outcome.failed += store.rowCount(list, stateBit(ItemState::Refused) | stateBit(ItemState::Failed));
  }
  return outcome;
}

}  // namespace

CLI::Option* addInputOption(CLI::App& command, std::string& input) {
  return command.add_option("-i", input, "input file, one item a line, UTF-8 or GBK (default: standard input)")
      ->option_text("FILE");
}

std::string outputNames() {
  std::string names;
  for (const OutputFormat& format : outputFormats())
    if (format.extension != outputFormatFor("").extension) names += std::string(format.extension) + ", ";
  return names + "else CSV";
}

std::string cannotWriteStandardOutput(int error) {
  return "无法写入标准输出（" + systemErrorText(error ? error : EIO) + "）";
}

void addOutputOption(CLI::App& command, std::string& output, const std::string& formats) {
  command.add_option("-o", output, "output file by its ending: " + formats + " (default: CSV on standard output)")
      ->option_text("FILE");
}

std::string keysIni(Console& console) {
  const std::string path = keysFilePath();
  static std::once_flag said;
  std::call_once(said, [&] {
    if (const std::string problem = keysFileProblem(path); !problem.empty())
      console.line(problem + "，其中的密钥和设置没有用上");
  });
  return path;
}

std::string resolveKey(const std::string& given, const char* environmentName, KeySection section, Console& console) {
  if (!given.empty()) return given;
  if (const char* env = std::getenv(environmentName); env && *env) return env;
  return readKeyText(keysIni(console), section);
}

std::optional<double> resolveRate(std::optional<double> given, KeySection section, Console& console) {
  return given ? given : readRate(keysIni(console), section);
}

bool resolveQuotaReset(KeySection section, int& seconds, Console& console) {
  const std::string path = keysIni(console);
  const std::string text = readQuotaReset(path, section);
  seconds = 0;
  if (text.empty()) return true;
  if (std::optional<int> reset = parseResetTime(text)) {
    seconds = *reset;
    return true;
  }
  console.line("“" + path + "”中的 quota_reset=" + text + " 不是时间（应为 HH:MM，中国时间）");
  return false;
}

void QuotaLines::show(const std::string& text) {
  const bool wait = text.starts_with("配额已用完");
  if (wait && waiting_) {
    console_.progress(text, true);
    return;
  }
  waiting_ = wait;
  console_.line(text);
}

Interrupts::Interrupts() {
  g_interrupted = 0;
  std::signal(SIGINT, onInterrupt);
  std::signal(SIGTERM, onInterrupt);
}

Interrupts::~Interrupts() {
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
}

bool Interrupts::interrupted() {
  return g_interrupted != 0;
}

void Interrupts::pause() {
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

RunCommand::~RunCommand() {
  store_.reset();
  lock_.reset();
  std::error_code ec;
  if (!throwawayFolder_.empty() && !keepStore_) std::filesystem::remove_all(throwawayFolder_, ec);
}

void RunCommand::addRunOptions(CLI::App& app) {
  addOutputOption(app, options.output, outputNames());
  app.add_option("--key", options.key, "service key, or several separated by ; , or blanks")->option_text("KEYS");
  app.add_option_function<double>(
         "--rate", [this](const double& rate) { options.rate = rate; }, "requests a second the service allows each key")
      ->option_text("R")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            char* end = nullptr;
            const double rate = std::strtod(text.c_str(), &end);
            if (text.empty() || *end || !(rate > 0) || rate > 1e6)
              return "--rate takes the requests a second the service allows each key, a number above 0";
            return {};
          },
          ""));
  app.add_flag("--wait-quota", options.waitQuota,
               "when every key's daily quota is used up, wait for the reset (00:00 China time, or keys.ini's "
               "quota_reset=HH:MM) and go on");
  app.add_option("--store", options.store, "keep the run in FILE (SQLite), so that it can go on later")
      ->option_text("FILE");
  app.add_option_function<std::string>(
         "--resume",
         [this](const std::string& run) {
           options.resume = true;
           options.resumeRun = run.empty() ? 0 : std::stoll(run);
         },
         "continue the unfinished run kept in the --store file; RUN: exactly that run, as the hint at a run's end "
         "names it")
      ->expected(0, 1)
      ->option_text("[RUN]")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            return text.size() <= 18 && text.find_first_not_of("0123456789") == std::string::npos
                       ? ""
                       : "--resume takes the number of a run";
          },
          ""))
      ->needs("--store");
}

int RunCommand::execute() {
  if (!prepare()) return 2;
  if (std::string error; !openStore(error)) {
    console.line(error);
    removeMadeStore();
    return 2;
  }
  int status = 2;
  try {
    status = runOnStore();
  } catch (const std::exception& e) {
    // The store failing where the command itself reads or writes it (its message names the file
    // and what to do): said, never an abort. A run that started keeps its store to go on from.
    console.line(e.what());
    if (started_) {
      keepStore_ = true;
      return 3;
    }
  }
  // A start that was refused leaves nothing behind: a store file it made goes again.
  if (status == 2) removeMadeStore();
  return status;
}

void RunCommand::removeMadeStore() {
  if (!madeStore_) return;
  store_.reset();
  lock_.reset();
  std::error_code ec;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(options.store + suffix, ec);
}

int RunCommand::runOnStore() {
  if (!open()) return 2;

  std::optional<RunOutcome> ended;  // --resume of a run that had already ended
  {
    Interrupts interrupts;
    std::string refused;
    if (!options.resume) {
      refused = start();
    } else if (std::optional<RunRecord> last = lastRun(); !last) {
      refused = nothingToResume();
    } else if (refused = differs(*last); refused.empty()) {
      if (options.resumeRun && last->id != options.resumeRun) {
        refused = "“" + storePath_ + "”中的运行" + std::to_string(options.resumeRun) + "已不能继续（该文件最近的运行是" +
                  std::to_string(last->id) + "）；不加 --resume 则重新开始";
      } else if (last->unfinished()) {
        refused = resume();
      } else {
        console.line("“" + storePath_ + "”中的" + work() + "已经结束，没有可继续的部分");
        ended = storedOutcome(store(), lists());
      }
    }
    if (!refused.empty()) {
      console.line(refused);
      return 2;
    }
    started_ = !ended;
    waitForRun();
  }
  if (!afterRun()) return 2;
  // Broken off with no run recorded: the store failed while the input was read in (a full disk,
  // say). Nothing of it is a result and nothing can go on; the run's message has been said.
  if (!ended && outcome().end == RunEnd::BrokeOff && !canGoOn()) return 2;

  const bool written = writeOutput(options.output, rows(), console);
  const RunOutcome result = ended ? *ended : outcome();
  const bool stoppedEarly = result.end != RunEnd::Completed, goesOn = canGoOn();
  if (goesOn || !written) {
    keepStore_ = true;
    const std::string what = stoppedEarly ? "运行未完成" : !written ? "结果未能写出" : "有失败的请求，可以重试";
    console.line(what + "，已保存在“" + storePath_ + "”；继续：" + goOnHint());
  }
  if (stoppedEarly) return goesOn ? 3 : 1;
  return succeeded(result) && written ? 0 : 1;
}

std::string RunCommand::goOnHint() {
  std::string hint = "tessary-cli " + words() + " --store " + shellWord(storePath_) + " --resume";
  if (auto last = lastRun()) hint += " " + std::to_string(last->id);
  return hint;
}

bool RunCommand::openStore(std::string& error) {
  std::string path = options.store;
  std::error_code ec;
  if (path.empty()) {
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "tessary-run-XXXXXX").string();
    if (ec || !mkdtemp(pattern.data())) {
      error = "无法在临时文件夹中建立存储";
      return false;
    }
    throwawayFolder_ = pattern;
    path = throwawayFolder_ + "/run.db";
  } else if (options.resume && !std::filesystem::is_regular_file(path, ec)) {
    error = "存储文件“" + path + "”不存在，没有可继续的运行";
    return false;
  } else {
    madeStore_ = !std::filesystem::exists(path, ec) && !ec;
  }
  const std::string absolute = std::filesystem::absolute(path, ec).string();
  storePath_ = ec ? path : absolute;
  // The user's file is refused at once while another run has it; a throwaway one is this
  // run's alone.
  if (throwawayFolder_.empty()) {
    lock_ = std::make_unique<StoreLock>(path);
    if (lock_->outcome() == StoreLock::Outcome::Held) {
      error = "存储文件正被另一个运行使用：" + storePath_;
      return false;
    }
  }
  try {
    store_ = std::make_unique<SqliteStore>(path);
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  return true;
}

RowSource RunCommand::storedRows(std::function<Row(StoredRow&)> toRow) {
  return [&store = store(), list = list(), toRow = std::move(toRow)](const std::function<void(const Row&)>& take) {
    for (std::size_t from = 0;;) {
      std::vector<StoredRow> slice = store.rows(list, from, kRowsPerRead);
      for (StoredRow& row : slice) take(toRow(row));
      if (slice.size() < kRowsPerRead) return;
      from = slice.back().position + 1;
    }
  };
}

std::string RunCommand::nothingToResume() const {
  return "“" + storePath_ + "”中没有可继续的" + work();
}

std::string RunCommand::inputsDiffer(const char* run, const char* what) const {
  return "输入与“" + storePath_ + "”中的" + run + "不同（" + what + "），不能继续；不加 --resume 则重新开始";
}

}  // namespace tessary::cli
