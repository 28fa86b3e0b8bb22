// The configuration station's loop in this process, over devices of the test's own: USB printers
// that arrive and go as the system's notifications would tell it (the seam in place of the udev
// monitor and of Windows' device notifications), each unit applied once, recorded and waited for.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/config/apply_station.h"
#include "tests/support/portable_test_system.h"
#include "tests/support/wait_until.h"

namespace {

using config_cli::Presence;
using nlohmann::json;
using testing_support::WaitUntil;

class FakeDevices : public config_cli::StationDevices {
 public:
  explicit FakeDevices(bool notified) : notified_(notified) {}
  Presence Poll(const std::string& port, bool usb, std::string&) override {
    EXPECT_TRUE(usb);
    EXPECT_EQ(port, config_cli::UsbPort);
    ++usbPolls;
    return usbPresent ? Presence::Answering : Presence::Absent;
  }
  int TakeUsbChanges() override {
    ++rounds;
    return notified_ ? changes.exchange(0) : -1;
  }
  // A USB printer plugged in or taken out, and the notification of it.
  void Plug(bool in) {
    usbPresent = in;
    ++changes;
  }

  std::atomic<bool> usbPresent{false};
  std::atomic<int> changes{0}, usbPolls{0}, rounds{0};

 private:
  bool notified_;
};

class ConfigStationLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = testing_support::MakeTempFolder("kv5300_station_loop");
    settings_.file = dir_ + "/settings.json";
    std::ofstream(settings_.file) << "{\"registers\": []}\n";
    settings_.records = dir_ + "/records.jsonl";
    settings_.lot = "L-9";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The station on a thread of its own; every unit it meets passes, but the second.
  void Start(FakeDevices& devices) {
    station_ = std::thread([this, &devices] { status_ = config_cli::RunConfigStation(settings_, apply_, devices); });
  }
  int End() {
    ::kill(::getpid(), SIGINT);
    station_.join();
    return status_;
  }
  std::vector<json> Journal() const {
    std::vector<json> lines;
    std::ifstream in(settings_.records);
    for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line, nullptr, false));
    return lines;
  }

  config_cli::ConfigStationSettings settings_;
  std::string dir_;
  std::atomic<int> applied_{0};
  std::mutex mutex_;
  std::vector<std::pair<std::string, std::int64_t>> units_;
  const config_cli::ApplyToUnit apply_ = [this](const std::string& port, std::int64_t unit) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      units_.emplace_back(port, unit);
    }
    config_cli::UnitApply outcome;
    outcome.matches = unit != 2;
    outcome.stage = outcome.matches ? "" : "write";
    outcome.text = outcome.matches ? "holds the file now; 1 changed" : "does not hold the file";
    outcome.before = {{"ClampDelay", 5}, {"JournalFont", std::nullopt}};
    outcome.after = {{"ClampDelay", outcome.matches ? 12 : 5}, {"JournalFont", std::nullopt}};
    ++applied_;
    return outcome;
  };
  std::thread station_;
  int status_ = -1;
};

TEST_F(ConfigStationLoop, EachUsbArrivalIsAUnitAppliedOnceAndWaitedForUntilItGoes) {
  FakeDevices devices(true);
  Start(devices);
  // Looked at once at the start; without a notification an absent USB printer is not looked for.
  ASSERT_TRUE(WaitUntil([&] { return devices.rounds >= 3; }));
  EXPECT_EQ(devices.usbPolls, 1);

  devices.Plug(true);
  ASSERT_TRUE(WaitUntil([&] { return applied_ == 1; }));
  // While it stays, it is polled and not applied again.
  const int polls = devices.usbPolls;
  ASSERT_TRUE(WaitUntil([&] { return devices.usbPolls >= polls + 3; }));
  EXPECT_EQ(applied_, 1);

  devices.Plug(false);
  ASSERT_TRUE(WaitUntil([&] { return devices.usbPolls >= polls + 4 && devices.rounds >= 2 && devices.changes == 0; }));
  devices.Plug(true);
  ASSERT_TRUE(WaitUntil([&] { return applied_ == 2; }));
  EXPECT_EQ(End(), 0);

  EXPECT_EQ(units_, (std::vector<std::pair<std::string, std::int64_t>>{{"USB", 1}, {"USB", 2}}));
  const std::vector<json> journal = Journal();
  ASSERT_EQ(journal.size(), 2u);
  for (std::size_t i = 0; i < journal.size(); ++i) {
    SCOPED_TRACE(journal[i].dump());
    EXPECT_EQ(journal[i]["kind"], "config");
    EXPECT_EQ(journal[i]["port"], "USB");
    EXPECT_EQ(journal[i]["unit"], i + 1);
    EXPECT_EQ(journal[i]["lot"], "L-9");
    EXPECT_EQ(journal[i]["result"], i == 0 ? "passed" : "failed");
    EXPECT_EQ(journal[i]["registers"]["before"], (json{{"ClampDelay", 5}, {"JournalFont", nullptr}}));
    EXPECT_EQ(journal[i]["registers"]["after"]["ClampDelay"], i == 0 ? 12 : 5);
  }
}

TEST_F(ConfigStationLoop, WithoutNotificationsTheUsbPrinterIsLookedForInEveryRound) {
  FakeDevices devices(false);
  devices.usbPresent = true;
  Start(devices);
  ASSERT_TRUE(WaitUntil([&] { return applied_ == 1 && devices.rounds >= 4; }));
  devices.usbPresent = false;
  const int rounds = devices.rounds;
  ASSERT_TRUE(WaitUntil([&] { return devices.rounds >= rounds + 2; }));
  devices.usbPresent = true;
  ASSERT_TRUE(WaitUntil([&] { return applied_ == 2; }));
  EXPECT_EQ(End(), 0);
  EXPECT_EQ(Journal().size(), 2u);
}

}  // namespace
