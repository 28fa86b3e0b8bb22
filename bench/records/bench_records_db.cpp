// Times the delivery of records to a PostgreSQL server of its own (a cluster in a temporary folder
// on a Unix socket, as the tests start it; with the server's fsync on, as a site runs it): a push of
// a journal of N records (20 000 by default) in records per second, a second push that finds nothing
// new, and a station's appends with the sender delivering them beside it, against the appends alone,
// so that the database's cost to a unit shows. Prints "skipped" without PostgreSQL.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/records/bench_database.h"
#include "bench/records/line_records.h"
#include "records/database/record_sender.h"
#include "records/record.h"

namespace {

using bench_records::Clock;
using bench_records::Seconds;

// A line's record under an id of its own, as a station makes one.
records::FlashRecord Unit(int index) {
  records::FlashRecord r = bench_records::LineUnit(index);
  std::string problem;
  records::NewRecordId(r.id, problem);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 20000;
  if (records_db_test::PostgresServer::Binaries().empty()) {
    std::printf("records database: skipped, PostgreSQL is not installed\n");
    return 0;
  }
  records_db_test::PostgresServer server;
  records::database::Connection db;
  if (!bench_records::StartRecordsDatabase(server, db)) return 1;
  const std::string connection = records::database::WithPassword(server.Connection("postgres"),
                                                                 records_db_test::PostgresServer::Password);
  std::string problem;
  const std::string folder = server.Folder() + "/journals";
  std::filesystem::create_directories(folder);
  const std::string journal = folder + "/records.jsonl";
  for (int i = 0; i < count; ++i) {
    if (!records::AppendRecord(journal + ".tmp", Unit(i), problem)) break;
  }
  std::filesystem::rename(journal + ".tmp", journal);

  records::database::PushReport report;
  Clock::time_point started = Clock::now();
  const bool pushed = records::database::PushJournal(db, journal, report);
  const double pushSeconds = Seconds(started);
  started = Clock::now();
  records::database::PushReport again;
  records::database::PushJournal(db, journal, again);
  const double againSeconds = Seconds(started);

  // A station's appends (each flushed to the disk) without and with the sender delivering them.
  constexpr int Appends = 300;
  const auto appendAll = [&](const std::string& path, records::database::RecordSender* sender) {
    const Clock::time_point begin = Clock::now();
    for (int i = 0; i < Appends; ++i) {
      records::AppendRecord(path, Unit(count + i), problem);
      if (sender) sender->Notify();
    }
    return Seconds(begin) * 1000 / Appends;
  };
  const double alone = appendAll(folder + "/alone.jsonl", nullptr);
  records::database::RecordSender sender(folder + "/station.jsonl", connection);
  sender.Start();
  const double beside = appendAll(folder + "/station.jsonl", &sender);
  const Clock::time_point draining = Clock::now();
  const bool drained = sender.WaitUntilDelivered(120000);
  const double drainSeconds = Seconds(draining);
  sender.Stop();

  std::printf("records database: PostgreSQL on a Unix socket, fsync on, %d records of about %zu bytes\n", count,
              records::RecordLine(Unit(0)).size());
  std::printf("  push                   %.2f s, %.0f records/s (%lld delivered%s)\n", pushSeconds,
              static_cast<double>(report.delivered) / pushSeconds, static_cast<long long>(report.delivered),
              pushed ? "" : ", stopped early");
  std::printf("  push again             %.3f s (%lld delivered)\n", againSeconds,
              static_cast<long long>(again.delivered));
  std::printf("  append, flushed        %.2f ms a record without the sender, %.2f ms with it delivering\n", alone,
              beside);
  std::printf("  sender caught up       %.3f s after the last append%s\n", drainSeconds,
              drained ? "" : " (not within 120 s)");
  return pushed && drained ? 0 : 1;
}
