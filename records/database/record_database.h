// The records of a whole line in one SQL database (PostgreSQL is the one tested): the tables, the
// delivery of a record journal to them, and lists and summaries read back from them.
//
// One row per record, unique on its id: a record delivered twice stays one row. What a journal has
// delivered is remembered beside it (JOURNAL.delivered: the byte offset and line past the last record
// handled, and that record's id), so a later delivery sends only the rest; when the journal no longer
// matches what is remembered (replaced, cut), it is delivered again from its start, which doubles
// nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "records/database/odbc.h"
#include "records/journal_reading.h"
#include "records/summary.h"

namespace records::database {

// The version of the tables that this program writes, kept in kv5300_schema.
constexpr int SchemaVersion = 1;

// Creates the tables, their indexes and the schema's version where they are missing; a database
// already set up is left as it is. False with problem set when the database fails or its schema is
// of a version this program does not know.
bool InitDatabase(Connection& db, std::string& problem);

enum class InsertResult {
  Inserted,
  AlreadyThere,  // a row with the record's id exists
  Refused,       // the database refused this record's values (an SQLSTATE of class 22 or 23)
  Failed,        // the database failed or is away: try again later
};

// Inserts the record (the scanned fields and its whole line) unless its id is there already.
InsertResult InsertRecord(Connection& db, const RecordFields& record, Failure& failure);

struct DeliveryState {
  std::uint64_t offset = 0;  // bytes of the journal handled
  std::int64_t line = 0;     // lines of the journal handled
  std::string lastId;        // the id of the record on the last line handled; empty when none
};

std::string DeliveryStatePath(const std::string& journal);  // JOURNAL.delivered

// The delivery state of the journal: nothing delivered when there is no state yet; a state that does
// not match the journal (it ends before the offset, or another record is there) starts again with a
// warning. False with problem set only when the state file cannot be read or is not one.
bool LoadDeliveryState(const std::string& journal, DeliveryState& state, std::vector<std::string>& warnings,
                       std::string& problem);
bool SaveDeliveryState(const std::string& journal, const DeliveryState& state, std::string& problem);

struct PushReport {
  std::int64_t delivered = 0;         // rows inserted
  std::int64_t alreadyThere = 0;      // records the database had already
  std::int64_t refused = 0;           // records the database refused (named in messages)
  std::int64_t waiting = 0;           // whole records of the journal left undelivered when it stopped
  std::vector<std::string> messages;  // refused records and skipped lines, named by id and line
  std::string problem;                // why the delivery stopped early; empty when it reached the end
};

// Delivers the journal's whole lines past its delivery state, in order, and moves the state on (saved
// every few hundred records and at the end). A line that is no record is skipped, a record the
// database refuses is named and passed over (it stays in the journal); when the database fails the
// delivery stops there. stop (may be null) ends it early between records. True when it reached the
// journal's end; a journal that does not exist yet has nothing to deliver.
bool PushJournal(Connection& db, const std::string& journal, PushReport& report,
                 const std::function<bool()>& stop = nullptr);

// Counts the whole records of the journal past its delivery state (for "N waiting").
std::int64_t CountWaiting(const std::string& journal);

// The records that the filter takes, across all stations, in order of start (and delivery); each row
// is scanned as a journal line is. Warnings name rows that are no record.
bool ListRecords(Connection& db, const RecordFilter& filter, const std::function<void(const RecordFields&)>& visit,
                 std::vector<std::string>& warnings, std::string& problem);

// The summary of the records of the filter's kind ("flash" when it names none) that it takes (port
// and time; not the result), as records::Summary makes it from a journal, computed by the database.
bool SummarizeRecords(Connection& db, const RecordFilter& filter, std::vector<SummaryRow>& rows, SummaryRow& total,
                      std::string& problem);

}  // namespace records::database
