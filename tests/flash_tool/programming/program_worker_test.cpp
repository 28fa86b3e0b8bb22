// ProgramWorker over a scripted library table: the call list with every argument, the messages it
// posts and their order against the disconnect, the progress callback, and the worker's lifetime.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <future>
#include <map>
#include <mutex>

#include "flash_tool/programming/program_job.h"
#include "isp/model_codes.h"
#include "platform/clock.h"

namespace {

// One log for library calls, pauses and posted messages, in the order they happen.
struct Script {
  std::mutex mutex;
  std::vector<std::string> log;
  std::map<std::string, std::int32_t> status;  // "11", or "16 PATH", "19 PATH", "20 PATH"; default 1
  std::vector<std::int32_t> callbackResults;
  std::function<void()> onDisconnect;
  // Runs inside the first call before it takes effect, as a delayed library would let happen.
  std::function<void()> duringBeginRun;
  // As the library: a cancel holds for every call until the next first call of a run.
  bool cancelled = false;
  void* context = nullptr;
  IspProgressFn callback = nullptr;

  void Add(const std::string& entry) {
    std::lock_guard<std::mutex> lock(mutex);
    log.push_back(entry);
  }
  std::int32_t StatusOf(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = status.find(key);
    return it == status.end() ? 1 : it->second;
  }
};

Script* script = nullptr;
IspResult results[4];

const IspResult* Result(int slot, std::int32_t status) {
  results[slot] = {};
  results[slot].status = status;
  if (status != 1) std::snprintf(results[slot].detail, sizeof results[slot].detail, "detail of call %d", slot);
  return &results[slot];
}

const Kv5300IspVersion* Version() { return nullptr; }
void BeginRun() {
  if (script->duringBeginRun) script->duringBeginRun();
  script->Add("46");
  script->cancelled = false;
}
void SetOptions(std::int32_t a, const char* file) { script->Add("13 " + std::to_string(a) + " " + file); }
const IspResult* Connect(double crystal, std::int32_t port, std::int32_t baud, std::int32_t model, std::int32_t a5,
                         std::int32_t a6, std::int32_t a7, std::int32_t a8, std::int32_t a9, std::int32_t a10,
                         std::int32_t a11, std::int32_t a12, void* block) {
  char text[160];
  std::snprintf(text, sizeof text, "11 %.1f %d %d %d %d %d %d %d %d %d %d %d %s", crystal, port, baud, model, a5, a6,
                a7, a8, a9, a10, a11, a12,
                block && std::memcmp(block, "\0\0\0\0\0\0\0\0", 8) == 0 ? "zeros" : "block?");
  script->Add(text);
  if (script->cancelled) return Result(0, -20);
  return Result(0, script->StatusOf("11"));
}
const IspResult* Erase(std::int32_t a1, std::int32_t a2, std::int32_t a3, IspProgressFn cb, void* ctx,
                       const char* path) {
  script->Add("16 " + std::to_string(a1) + " " + std::to_string(a2) + " " + std::to_string(a3) + " " + path);
  script->callback = cb;
  script->context = ctx;
  return Result(1, script->StatusOf(std::string("16 ") + path));
}
const IspResult* Program(const char* path, std::int32_t a2, std::int32_t a3, std::int32_t a4, std::int32_t a5,
                         std::int32_t a6, std::int32_t a7, std::int32_t a8, std::int32_t a9, std::int32_t a10,
                         IspProgressFn cb, void* ctx) {
  char text[1100];
  std::snprintf(text, sizeof text, "19 %s %d %d %d %d %d %d %d %d %d", path, a2, a3, a4, a5, a6, a7, a8, a9, a10);
  script->Add(text);
  script->callbackResults.push_back(cb(3, 0x8000, 77, ctx));
  return Result(2, script->StatusOf(std::string("19 ") + path));
}
const IspResult* Verify(const char* path, std::int32_t a2, IspProgressFn cb, void* ctx) {
  script->Add("20 " + std::string(path) + " " + std::to_string(a2));
  script->callback = cb;
  script->context = ctx;
  return Result(3, script->StatusOf(std::string("20 ") + path));
}
void Disconnect() {
  if (script->onDisconnect) script->onDisconnect();
  script->Add("12");
}

void Cancel() {
  script->Add("cancel");
  script->cancelled = true;
}

const IspBinding ScriptedBinding{Version, Connect, Disconnect, SetOptions, Erase, Program, Verify, BeginRun, Cancel};

// Records pauses instead of sleeping.
class PauseClock : public platform::Clock {
 public:
  std::uint32_t TickCount() override { return tick_; }
  void SleepMs(std::uint32_t ms) override {
    tick_ += ms;
    script->Add("pause " + std::to_string(ms));
  }

 private:
  std::uint32_t tick_ = 0;
};

// A window that logs each post into the script, so posts and calls share one order.
class LoggingWindow : public dialogs::MessageQueue {
 public:
  void Post(std::uint32_t message, dialogs::WParam w, dialogs::LParam l) override {
    const char* name = message == WM_JOB_DONE ? "DONE" : message == WM_JOB_FAILED ? "FAILED" : "PROGRESS";
    script->Add(std::string("post ") + name + " " + std::to_string(w) + " " + std::to_string(l));
    dialogs::MessageQueue::Post(message, w, l);
  }
};

class WorkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    script = &script_;
    InstallIspBinding(&ScriptedBinding);
    platform::InstallClock(&clock_);
    job_.window = &window_;
    job_.comPort = 3;
    job_.baudRate = 19200;
    job_.modelCode = isp::ModelKV5320;
  }
  void TearDown() override {
    job_.worker.Join(5000);
    InstallIspBinding(nullptr);
    platform::InstallClock(nullptr);
    script = nullptr;
  }
  void Paths(const char* firmware, const char* fonts, const char* headers) {
    std::strcpy(job_.firmwarePath, firmware);
    std::strcpy(job_.fontsPath, fonts);
    std::strcpy(job_.headersPath, headers);
  }
  // Runs the worker on its own thread as the window would, until its final message and its end.
  void Run() {
    while (window_.TryTake()) {
    }
    ASSERT_TRUE(StartProgramWorker(job_));
    for (;;) {
      const auto m = window_.Take(5000);
      ASSERT_TRUE(m);
      if (m->message == WM_JOB_DONE || m->message == WM_JOB_FAILED) break;
    }
    ASSERT_TRUE(job_.worker.Join(5000));
  }

  Script script_;
  PauseClock clock_;
  LoggingWindow window_;
  ProgramJob job_;
};

const std::string Connect11 = "11 12.0 3 19200 1024 0 0 0 1 200 200 0 115200 zeros";
std::vector<std::string> FileCalls(const std::string& path) {
  return {"16 -2 0 1 " + path, "19 " + path + " 0 0 0 1 0 0 0 0 0", "post PROGRESS 3 32768", "pause 500",
          "20 " + path + " 1"};
}
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST_F(WorkerTest, RunsTheCallListForEachNamedFile) {
  struct Case {
    const char* name;
    const char* firmware;
    const char* fonts;
    const char* headers;
    std::map<std::string, std::int32_t> status;
    std::vector<std::string> log;
  };
  // The program call of the script reports (3, 0x8000), which the callback posts.
  const std::vector<std::string> start = {"46", "13 1 C:\\fmtest.fmd", Connect11};
  const Case cases[] = {
      {"only fonts", "", "f.hex", "", {}, Join({start, FileCalls("f.hex"), {"12", "post DONE 0 0"}})},
      {"all empty", "", "", "", {}, Join({start, {"12", "post DONE 0 0"}})},
      {"connect fails", "a.hex", "", "", {{"11", -3}}, Join({start, {"post FAILED 0 -3"}})},
      {"verify of the second file fails",
       "a.hex",
       "b.hex",
       "c.hex",
       {{"20 b.hex", -17}},
       Join({start, FileCalls("a.hex"), FileCalls("b.hex"), {"post FAILED 3 -17", "12"}})},
      {"positive status is a failure",
       "a.hex",
       "",
       "",
       {{"16 a.hex", 2}},
       Join({start, {"16 -2 0 1 a.hex", "post FAILED 1 2", "12"}})},
      {"program fails",
       "",
       "",
       "c.hex",
       {{"19 c.hex", -10}},
       Join({start,
             {"16 -2 0 1 c.hex", "19 c.hex 0 0 0 1 0 0 0 0 0", "post PROGRESS 3 32768", "post FAILED 2 -10", "12"}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    script_.log.clear();
    script_.status = c.status;
    Paths(c.firmware, c.fonts, c.headers);
    Run();
    EXPECT_EQ(script_.log, c.log);
    // The failed call's detail stays with the job for the window's box; a run that ends well has none.
    const bool failed = c.log.back() != "post DONE 0 0";
    EXPECT_EQ(std::string(job_.failureDetail).rfind("detail of call ", 0) == 0, failed) << job_.failureDetail;
  }
}

TEST_F(WorkerTest, ACancelThatArrivesBeforeTheFirstCallTakesEffectStillHolds) {
  // Cancelled while the first call is still on its way (the library clears a cancel when it starts a
  // run): the run must end cancelled at its connect, having sent nothing.
  script_.duringBeginRun = [this] { CancelProgramRun(job_); };
  Paths("a.hex", "", "");
  Run();
  EXPECT_EQ(script_.log, (std::vector<std::string>{"cancel", "46", "cancel", "13 1 C:\\fmtest.fmd", Connect11,
                                                   "post FAILED 0 -20"}));

  // The next run starts without it.
  script_.duringBeginRun = nullptr;
  script_.log.clear();
  Run();
  EXPECT_EQ(script_.log.back(), "post DONE 0 0");
}

TEST_F(WorkerTest, CallbackPostsProgressToTheJobsWindowAndReturnsOne) {
  Paths("", "f.hex", "");
  ASSERT_TRUE(StartProgramWorker(job_));
  const auto first = window_.Take(5000);
  const auto last = window_.Take(5000);
  ASSERT_TRUE(job_.worker.Join(5000));
  EXPECT_EQ(script_.callbackResults, std::vector<std::int32_t>{1});
  // The library reports to the run, which hands each report to ProgressCallback with the job.
  EXPECT_NE(script_.callback, nullptr);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->message, WM_JOB_PROGRESS);
  EXPECT_EQ(first->wParam, 3u);
  EXPECT_EQ(first->lParam, 0x8000);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->message, WM_JOB_DONE);
  EXPECT_EQ(last->wParam, 0u);
  EXPECT_FALSE(window_.TryTake());
  EXPECT_EQ(ProgressCallback(6, 0x100, 77, &job_), 1);
  const auto direct = window_.TryTake();
  ASSERT_TRUE(direct);
  EXPECT_EQ(direct->message, WM_JOB_PROGRESS);
  EXPECT_EQ(direct->wParam, 6u);
  EXPECT_EQ(direct->lParam, 0x100);
}

TEST_F(WorkerTest, AfterAFailureTheWorkerCountsAsRunningUntilItsDisconnectReturns) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  script_.onDisconnect = [released] { released.wait(); };
  script_.status = {{"16 a.hex", -15}};
  Paths("a.hex", "", "");
  ASSERT_TRUE(StartProgramWorker(job_));

  const auto failed = window_.Take(5000);
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->message, WM_JOB_FAILED);
  // The failure is out, the disconnect is not done: a second run must wait.
  EXPECT_TRUE(job_.worker.Alive());
  errno = 0;
  EXPECT_FALSE(StartProgramWorker(job_));
  EXPECT_EQ(errno, EBUSY);
  EXPECT_FALSE(job_.worker.Join(50));

  release.set_value();
  ASSERT_TRUE(job_.worker.Join(5000));
  EXPECT_EQ(script_.log.back(), "12");
  script_.onDisconnect = nullptr;
  script_.status.clear();
  EXPECT_TRUE(StartProgramWorker(job_)) << "free again once the worker has been joined";
  for (;;) {
    const auto m = window_.Take(5000);
    ASSERT_TRUE(m);
    if (m->message == WM_JOB_DONE) break;
  }
}

}  // namespace
