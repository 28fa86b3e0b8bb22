// Delivering a station's record journal to the database while the station works: a thread of its own
// sends each new whole record of the journal (PushJournal), in order, and while the database is away
// tries again after a pause that doubles up to a limit. The station keeps writing the journal first and
// never waits for the database; StatusText() gives "records: N waiting" for its status line.
//
//   records::database::RecordSender sender(journalPath, connection);
//   sender.Start();
//   ... AppendRecord(journalPath, record, problem); sender.Notify(); ...
//   statusLine += sender.StatusText();
//   sender.Stop();  // what is not delivered stays in the journal for the next start or a push
//
// Stop waits for the statement being sent. A server that is down or refuses is seen at once; a
// network that drops packets silently is seen when the driver's own time-outs end the call (for
// PostgreSQL in the connection string: pqopt={tcp_user_timeout=20000 keepalives_idle=10}).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace records::database {

class RecordSender {
 public:
  struct Timing {
    int firstPauseMs = 500;      // after the database first fails
    int longestPauseMs = 30000;  // the pause doubles up to this
    int pollMs = 2000;           // looks at the journal this often without a Notify
  };
  struct Status {
    std::int64_t waiting = 0;    // records of the journal not delivered yet
    std::int64_t delivered = 0;  // records this sender delivered (rows inserted)
    std::int64_t refused = 0;    // records the database refused (they stay in the journal)
    bool connected = false;
    std::string problem;  // the last failure (connection string masked); empty once delivery works
  };

  RecordSender(std::string journalPath, std::string connection, Timing timing);
  RecordSender(std::string journalPath, std::string connection)
      : RecordSender(std::move(journalPath), std::move(connection), Timing()) {}
  ~RecordSender();  // Stop()
  RecordSender(const RecordSender&) = delete;
  RecordSender& operator=(const RecordSender&) = delete;

  void Start();
  // A record was appended: look at the journal now (and cut a pause short).
  void Notify();
  // Ends the thread after the record being sent; undelivered records stay in the journal.
  void Stop();
  Status CurrentStatus() const;
  // "records: N waiting" while records wait, else empty.
  std::string StatusText() const;
  // Waits until nothing waits (true) or timeoutMs passed (false).
  bool WaitUntilDelivered(int timeoutMs);

 private:
  void Run();

  const std::string journal_, connection_;
  const Timing timing_;
  mutable std::mutex mutex_;
  std::condition_variable wake_, progress_;
  bool stopping_ = false, notified_ = false, passDone_ = false;
  Status status_;
  std::thread thread_;
};

}  // namespace records::database
