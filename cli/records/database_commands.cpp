// kv5300 records init-db: sets up the tables of a records database. kv5300 records push: delivers a
// record journal to one, sending only what it has not delivered before.
#include "cli/records/database_commands.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "cli/config/secret_input.h"
#include "cli/path_argument.h"
#include "platform/file_access.h"
#include "records/database/odbc.h"
#include "records/database/record_database.h"
#include "records/record.h"

namespace records_cli {
namespace {

// Sets up a records database and delivers a journal to it. RunInitDb and RunPush both parse their
// options first, then let DatabaseConnection turn the user's connection string into one that may
// carry a password, and only then open the database. The string with the password is used for
// opening alone; what gets printed comes from the user's own string, masked. Wrong arguments end
// through UsageError with status 2, failures of the database or journal through Failed with status
// 1.
constexpr char PasswordHelp[] =
    "The password comes from the DSN, from the environment variable KV5300_DB_PASSWORD, or\n"
    "is asked for without echo (--ask-password); never from CONNECTION itself.\n";

constexpr char InitDbUsage[] =
    "Usage: kv5300 records init-db [options] CONNECTION\n"
    "\n"
    "Creates the records tables, their indexes and the schema's version in the database that\n"
    "the ODBC connection string CONNECTION names (\"DSN=line\" or \"Driver=PostgreSQL Unicode;\n"
    "Server=HOST;Port=5432;Database=NAME;UID=USER\"). A database set up already is left as it is.\n"
    "\n"
    "Options:\n"
    "  --ask-password     Asks for the database's password.\n"
    "  -h, --help         Shows this help.\n"
    "\n";

constexpr char PushUsage[] =
    "Usage: kv5300 records push --to CONNECTION [options]\n"
    "\n"
    "Delivers the records of a record journal to a database set up by kv5300 records init-db,\n"
    "in the journal's order. A record the database has already stays one row. What is delivered\n"
    "is remembered beside the journal (FILE.delivered), so the next push sends only the rest. A\n"
    "record the database refuses is named and stays in the journal (remove FILE.delivered to\n"
    "offer the whole journal again); when the database fails, the push stops there and the next\n"
    "one goes on from it.\n"
    "\n"
    "Options:\n"
    "  --to <CONNECTION>  The ODBC connection string of the database.\n"
    "  --records <FILE>   The record journal (see kv5300 records list --help).\n"
    "  --ask-password     Asks for the database's password.\n"
    "  -h, --help         Shows this help.\n"
    "\n";

// PasswordHelp is added to either usage text here and in the --help branches, so the password
// rules are written in one place. The usage texts end in a blank line to set it apart.
int UsageError(const char* usage, const std::string& message) {
  std::fprintf(stderr, "kv5300 records: %s\n\n%s%s", message.c_str(), usage, PasswordHelp);
  return 2;
}

// For failures that the command line did not cause: no usage text follows, and the status is 1
// instead of 2.
int Failed(const std::string& problem) {
  std::fprintf(stderr, "kv5300 records: %s\n", problem.c_str());
  return 1;
}

}  // namespace

bool DatabaseConnection(const std::string& given, bool askPassword, std::string& connection, std::string& problem) {
  // Tested before anything is asked or opened. The message shows the string through MaskPassword,
  // so the refused password is not repeated on the screen or in a log of it.
  if (records::database::PasswordOf(given)) {
    problem = "the connection string holds a password (" + records::database::MaskPassword(given) +
              "): keep it in the DSN or in KV5300_DB_PASSWORD, or give --ask-password";
    return false;
  }
  // Stands as it is when neither source below gives a password, which leaves authentication to the
  // DSN or the driver. As it is assigned before the prompt, connection can hold a value even when
  // the function then returns false.
  connection = given;
  // The prompt wins over KV5300_DB_PASSWORD, which is not even read when askPassword is set. A
  // variable that is set but empty counts as unset.
  if (askPassword) {
    std::string password;
    if (!config_cli::ReadSecretLine("Password for the records database: ", password)) {
      problem = "no password given";
      return false;
    }
    connection = records::database::WithPassword(given, password);
  } else if (const char* password = std::getenv("KV5300_DB_PASSWORD"); password && *password) {
    connection = records::database::WithPassword(given, password);
  }
  return true;
}

int RunInitDb(const command_line::Arguments& arguments) {
  command_line::Command parser;
  std::vector<std::string> words;
  bool help = false, ask = false;
  parser.add_flag("-h,--help", help);
  parser.add_flag("--ask-password", ask);
  parser.add_option("words", words);
  std::string problem;
  if (!command_line::Parse(parser, arguments, problem)) return UsageError(InitDbUsage, problem);
  if (help) {
    std::printf("%s%s", InitDbUsage, PasswordHelp);
    return 0;
  }
  if (words.empty()) return UsageError(InitDbUsage, "missing CONNECTION");
  if (words.size() > 1) return UsageError(InitDbUsage, "unexpected argument " + words[1]);
  std::string connection;
  // A refused string or a password not entered counts as a usage error, so it ends with status 2
  // before any connection is tried.
  if (!DatabaseConnection(words.front(), ask, connection, problem)) return UsageError(InitDbUsage, problem);
  records::database::Connection db;
  records::database::Failure failure;
  // Open describes its failure in a Failure structure, of which only the text is shown;
  // InitDatabase below uses the plain problem string.
  if (!db.Open(connection, failure)) return Failed(failure.text);
  if (!records::database::InitDatabase(db, problem)) return Failed(problem);
  // Masks and prints words.front(), the string as the user typed it, and not connection, which may
  // have the password added.
  std::printf("records tables ready (schema version %d) in %s\n", records::database::SchemaVersion,
              records::database::MaskPassword(words.front()).c_str());
  return 0;
}

int RunPush(const command_line::Arguments& arguments) {
  command_line::Command parser;
  std::string to, journal;
  std::vector<std::string> words;
  bool help = false, ask = false;
  const auto last = CLI::MultiOptionPolicy::TakeLast;
  parser.add_flag("-h,--help", help);
  parser.add_option("--to", to)->multi_option_policy(last);
  parser.add_option("--records", journal)->multi_option_policy(last);
  parser.add_flag("--ask-password", ask);
  parser.add_option("words", words);
  std::string problem;
  if (!command_line::Parse(parser, arguments, problem)) return UsageError(PushUsage, problem);
  if (help) {
    std::printf("%s%s", PushUsage, PasswordHelp);
    return 0;
  }
  if (!words.empty()) return UsageError(PushUsage, "unexpected argument " + words.front());
  // Checked before DatabaseConnection, so nobody is asked for a password when there is no database
  // to use it on.
  if (to.empty()) return UsageError(PushUsage, "missing --to CONNECTION");
  std::string connection;
  if (!DatabaseConnection(to, ask, connection, problem)) return UsageError(PushUsage, problem);
  // Without --records the default journal is used; a given path is made absolute.
  journal = journal.empty() ? records::DefaultJournalPath() : AbsolutePathBytes(journal);
  // The sender finds a journal not written yet normal; a push names it.
  if (const std::string notRegular = platform::NotARegularFile(journal, "a record journal"); !notRegular.empty())
    return Failed(notRegular);
  records::database::Connection db;
  records::database::Failure failure;
  if (!db.Open(connection, failure)) return Failed(failure.text);
  records::database::PushReport report;
  // The report is read whether or not the push got to its end, so the messages and counts below
  // also describe a push that stopped halfway.
  const bool complete = records::database::PushJournal(db, journal, report);
  // Refusals and other messages go to standard error, which leaves the line of counts alone on
  // standard output.
  for (const std::string& message : report.messages) std::fprintf(stderr, "kv5300 records: %s\n", message.c_str());
  std::printf("%lld records delivered, %lld there already, %lld refused", static_cast<long long>(report.delivered),
              static_cast<long long>(report.alreadyThere), static_cast<long long>(report.refused));
  // The line is still open here: the waiting count is added only for a push that stopped, and the
  // line break follows in either case.
  if (!complete) std::printf(", %lld waiting", static_cast<long long>(report.waiting));
  std::printf("\n");
  // A push that stopped returns 1 with its reason, whatever the counts are.
  if (!complete) return Failed(report.problem + "; kv5300 records push again goes on from there");
  // A push can run to its end and still return 1: with 7 delivered, 2 there already and 1 refused,
  // the status is 1, so a script notices the refused record. Records that were there already do
  // not count as a failure.
  return report.refused > 0 ? 1 : 0;
}

}  // namespace records_cli
