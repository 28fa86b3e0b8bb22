// A station's time per unit with its records delivered to a database beside it and without: the
// same simulated units programmed by kv5300 flash --station, once with --records-db on a PostgreSQL
// server of its own (fsync on, as a site's) and once without. The database's sender runs on a thread
// of its own, so a unit's time should not change beyond noise.
//
//   bench_station_db [UNITS]   (default 6)
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/records/bench_database.h"
#include "simulators/target/target_simulator.h"
#include "tests/cli/flash/kv5300_process.h"
#include "tests/records/database/postgres_server.h"

namespace {

using Clock = std::chrono::steady_clock;

struct StationTimes {
  std::vector<double> unitSeconds;  // each result's own seconds
  double unitsPerHour = 0;          // the summary's, the simulator's pauses between units included
  bool ok = false;
};

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

StationTimes RunStation(int units, const std::string& folder, const std::string& database) {
  StationTimes times;
  simulators::TargetSimulator sim;
  simulators::TargetOptions o;
  o.modelCode = 1023;
  o.staySynchronised = true;
  o.units = units;
  o.gapMs = 300;
  o.unplugAfterMs = 300;
  std::string error;
  if (!sim.Start(o, error)) {
    std::fprintf(stderr, "bench_station_db: %s\n", error.c_str());
    return times;
  }
  std::vector<std::string> args = {"flash",      "--station",
                                   "--port",     sim.Path(),
                                   "--progress", "json",
                                   "--verify",   "compare",
                                   "--baud",     "115200",
                                   "--records",  folder + "/" + (database.empty() ? "off" : "on") + ".jsonl",
                                   "--firmware", std::string(KV5300_EXAMPLES) + "/firmware/firmware.hex"};
  if (!database.empty()) args.insert(args.end(), {"--records-db", database});
  cli_test::Kv5300Process station(args, cli_test::Kv5300Program(),
                                  {"KV5300_DB_PASSWORD=" + std::string(records_db_test::PostgresServer::Password),
                                   "XDG_DATA_HOME=" + folder});
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30 + 20 * units);
  while (sim.UnitsGone() < units && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  station.Signal(SIGINT);
  const testing_support::ProgramRun run = station.Wait();
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    const nlohmann::json event = nlohmann::json::parse(line, nullptr, false);
    if (event.is_object() && event.value("event", "") == "summary" && event["units_per_hour"].is_number())
      times.unitsPerHour = event["units_per_hour"].get<double>();
    if (!event.is_object() || event.value("event", "") != "result") continue;
    if (event.value("result", "") != "passed") continue;
    times.unitSeconds.push_back(event.value("seconds", 0.0));
  }
  times.ok = static_cast<int>(times.unitSeconds.size()) == units && run.status == 0;
  if (!times.ok)
    std::fprintf(stderr, "bench_station_db: the station did not pass %d units:\n%s\n", units, run.err.c_str());
  return times;
}

}  // namespace

// The JSON read back is checked before each access; what could still throw is an allocation.
int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape)
  const int units = argc > 1 ? std::max(2, std::atoi(argv[1])) : 6;
  if (records_db_test::PostgresServer::Binaries().empty()) {
    std::printf("station with the records database: skipped, PostgreSQL is not installed\n");
    return 0;
  }
  records_db_test::PostgresServer server;
  records::database::Connection db;
  if (!bench_records::StartRecordsDatabase(server, db)) return 1;
  const std::string connection = server.Connection("postgres");
  const std::string folder = server.Folder();
  const StationTimes off = RunStation(units, folder, "");
  const StationTimes on = RunStation(units, folder, connection);
  std::printf("station, %d simulated units at 115200 baud, compare, one port\n", units);
  std::printf("  without a database    median %.3f s a unit (slowest %.3f s), %.0f units/h\n", Median(off.unitSeconds),
              off.unitSeconds.empty() ? 0 : *std::max_element(off.unitSeconds.begin(), off.unitSeconds.end()),
              off.unitsPerHour);
  std::printf("  with --records-db     median %.3f s a unit (slowest %.3f s), %.0f units/h\n", Median(on.unitSeconds),
              on.unitSeconds.empty() ? 0 : *std::max_element(on.unitSeconds.begin(), on.unitSeconds.end()),
              on.unitsPerHour);
  return off.ok && on.ok ? 0 : 1;
}
