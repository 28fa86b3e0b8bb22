// The records database of the database benchmarks: a PostgreSQL server of their own (a cluster in a
// temporary folder on a Unix socket, fsync on, as a site runs it), opened with the records tables made.
#pragma once

#include <cstdio>
#include <string>

#include "records/database/odbc.h"
#include "records/database/record_database.h"
#include "tests/records/database/postgres_server.h"

namespace bench_records {

// Starts the server and opens db on its database "postgres"; false with what failed on stderr.
inline bool StartRecordsDatabase(records_db_test::PostgresServer& server, records::database::Connection& db) {
  std::string problem;
  if (!server.Start(problem, true)) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return false;
  }
  records::database::Failure failure;
  if (!db.Open(records::database::WithPassword(server.Connection("postgres"),
                                               records_db_test::PostgresServer::Password),
               failure) ||
      !records::database::InitDatabase(db, problem)) {
    std::fprintf(stderr, "%s%s\n", failure.text.c_str(), problem.c_str());
    return false;
  }
  return true;
}

}  // namespace bench_records
