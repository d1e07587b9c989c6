// The run lifecycle alone, with a worker of the test's own: what every run shares (stop, clear,
// an error that breaks the run off, a store that fails) without a service behind it.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "runs/RunLifecycle.h"
#include "store/SqliteStore.h"

namespace tessary {
namespace {

using namespace std::chrono_literals;

class Recorder : public RunListener {
 public:
  void rowsCleared() override { note([&] { ++cleared; }); }
  void rowsAdded(std::size_t, const std::vector<Row>& rows) override { note([&] { added += rows.size(); }); }
  void rowChanged(std::size_t, const Row&) override {}
  void statusText(const std::string& text) override { note([&] { status = text; }); }
  void notice(const std::string& text) override { note([&] { notices.push_back(text); }); }
  void finished(const RunOutcome&) override { note([&] { ++finishes; }); }

  // Waits for `done` with no bound of time: the run's own stop ends every wait here.
  void waitFor(const std::function<bool()>& done) {
    std::unique_lock lock(mutex);
    changed.wait(lock, done);
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::size_t added = 0, cleared = 0, finishes = 0;
  std::string status;
  std::vector<std::string> notices;

 private:
  template <typename Change>
  void note(Change change) {
    {
      std::lock_guard lock(mutex);
      change();
    }
    changed.notify_all();
  }
};

// A store whose writes can be made to fail, as a full disk would.
class FailingStore : public SqliteStore {
 public:
  FailingStore() : SqliteStore(":memory:") {}
  void commit(StoreBatch& batch) override {
    if (failCommits) throw std::runtime_error("磁盘已满");
    SqliteStore::commit(batch);
  }
  void setRunState(std::int64_t run, RunState state, const std::string& status) override {
    if (failRunState) throw std::runtime_error("磁盘已满");
    SqliteStore::setRunState(run, state, status);
  }
  bool failCommits = false, failRunState = false;
};

class FakeRun : public RunLifecycle {
 public:
  FakeRun(RunListener& listener, RunStore& store) : RunLifecycle(listener, store, "fake") {}
  ~FakeRun() {
    stop();
    wait();
  }
  void start(Work work) {
    startWorker(0, "运行中", std::move(work), [](const RunOutcome& outcome) {
      return EndingTexts{"结束" + std::to_string(static_cast<int>(outcome.end)),
                         outcome.end == RunEnd::Stopped ? "" : "提示：" + outcome.reason};
    });
  }
  using RunLifecycle::unfinishedRecord;
};

// Commits one row "甲" of the run, then tells the listener of it; `told` sees the store first.
void addOneRow(RunSession& session, const std::function<void()>& told = [] {}) {
  StoreBatch batch;
  batch.list = session.list();
  batch.run = session.runId();
  batch.appended.push_back({StoredRow::kNotAdded, ItemState::Done, "", {"甲"}});
  session.commitThenTell(batch, [&] {
    told();
    session.listener().rowsAdded(0, {{"甲"}});
  });
}

// Starts a run that records itself, adds one row (the listener told only once the store has it)
// and works until stopped; returns once the listener has the row.
void startRowThenWaitForStop(FakeRun& run, RunStore& store, Recorder& listener, bool& storedWhenTold) {
  run.start([&store, &storedWhenTold](RunSession& session) {
    session.record({{"input", "x"}});
    addOneRow(session, [&] { storedWhenTold = store.rowCount(session.list()) == 1; });
    while (!session.stopping()) std::this_thread::sleep_for(5ms);
  });
  listener.waitFor([&] { return listener.added == 1; });
}

TEST(RunLifecycle, AStopEndsTheWorkAtItsNextStepAndLeavesARunToContinue) {
  FailingStore store;
  Recorder listener;
  FakeRun run(listener, store);
  bool storedWhenTold = false;
  startRowThenWaitForStop(run, store, listener, storedWhenTold);
  EXPECT_TRUE(run.running());
  EXPECT_FALSE(run.unfinishedRecord()) << "nothing to continue while it runs";
  run.stop();
  run.wait();

  EXPECT_TRUE(storedWhenTold);
  EXPECT_FALSE(run.running());
  EXPECT_EQ(run.outcome().end, RunEnd::Stopped);
  EXPECT_EQ(listener.finishes, 1u);
  EXPECT_EQ(listener.status, "结束1");
  EXPECT_EQ(run.status(), "结束1");
  EXPECT_TRUE(listener.notices.empty()) << "a stop the user asked for needs no box";
  ASSERT_TRUE(run.unfinishedRecord());
  EXPECT_EQ(run.unfinishedRecord()->inputs.at("input"), "x");
  EXPECT_EQ(store.rowCount("fake"), 1u);
}

TEST(RunLifecycle, ClearStopsTheRunFirstThenEmptiesTheList) {
  FailingStore store;
  Recorder listener;
  FakeRun run(listener, store);
  bool storedWhenTold = false;
  startRowThenWaitForStop(run, store, listener, storedWhenTold);
  run.clear();
  EXPECT_FALSE(run.running());
  EXPECT_EQ(listener.finishes, 1u);
  EXPECT_EQ(listener.cleared, 1u);
  EXPECT_EQ(store.rowCount("fake"), 0u);
  EXPECT_EQ(run.outcome().end, RunEnd::Stopped);
}

TEST(RunLifecycle, AnErrorOrAFailedStoreUpdateBreaksTheRunOffAndSaysWhy) {
  struct Case {
    const char* what;
    bool failCommits;
  } cases[] = {{"the worker throws", false}, {"the store refuses a write", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FailingStore store;
    Recorder listener;
    FakeRun run(listener, store);
    store.failCommits = c.failCommits;
    run.start([&](RunSession& session) {
      session.record({});
      addOneRow(session);
      throw std::runtime_error("磁盘已满");
    });
    run.wait();
    EXPECT_EQ(run.outcome().end, RunEnd::BrokeOff);
    EXPECT_EQ(run.outcome().reason, "磁盘已满");
    EXPECT_EQ(listener.status, "结束3");
    ASSERT_EQ(listener.notices.size(), 1u);
    EXPECT_EQ(listener.notices[0], "提示：磁盘已满");
    EXPECT_EQ(listener.added, c.failCommits ? 0u : 1u) << "the page is told only what the store holds";
    EXPECT_TRUE(run.unfinishedRecord()) << "a run broken off can be continued";
  }

  // The run's end cannot be written: the run stays "running" in the store, which counts as
  // unfinished, and the page still hears the end.
  FailingStore store;
  Recorder listener;
  FakeRun run(listener, store);
  run.start([&](RunSession& session) {
    session.record({});
    store.failRunState = true;
  });
  run.wait();
  EXPECT_EQ(listener.finishes, 1u);
  EXPECT_EQ(run.outcome().end, RunEnd::Completed);
  store.failRunState = false;
  ASSERT_TRUE(run.unfinishedRecord());
  EXPECT_EQ(run.unfinishedRecord()->state, RunState::Running);
}

}  // namespace
}  // namespace tessary
