// The sender's thread: connect, deliver what the journal has past its delivery state, wait; on a
// failure drop the connection and pause before the next try.
#include "records/database/record_sender.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "records/database/odbc.h"
#include "records/database/record_database.h"

namespace records::database {

RecordSender::RecordSender(std::string journalPath, std::string connection, Timing timing)
    : journal_(std::move(journalPath)), connection_(std::move(connection)), timing_(timing) {}

// A std::thread that is still joinable when destroyed ends the process, so the thread is joined
// here even when the owner never called Stop.
RecordSender::~RecordSender() { Stop(); }

void RecordSender::Start() {
  std::lock_guard<std::mutex> lock(mutex_);
  // A second Start while the thread exists does nothing. After Stop the thread is joined and no
  // longer joinable, so the sender can be started again.
  if (thread_.joinable()) return;
  stopping_ = false;
  status_.waiting = CountWaiting(journal_);
  thread_ = std::thread([this] { Run(); });
}

void RecordSender::Notify() {
  std::lock_guard<std::mutex> lock(mutex_);
  notified_ = true;
  // Without this, WaitUntilDelivered could return true on the strength of a pass that ended before
  // the new record was appended.
  passDone_ = false;
  wake_.notify_all();
}

void RecordSender::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
  }
  // Joined with the mutex released: Run takes it to see stopping_ and would never end if Stop
  // still held it.
  if (thread_.joinable()) thread_.join();
}

RecordSender::Status RecordSender::CurrentStatus() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return status_;
}

std::string RecordSender::StatusText() const {
  const std::int64_t waiting = CurrentStatus().waiting;
  return waiting > 0 ? "records: " + std::to_string(waiting) + " waiting" : std::string();
}

bool RecordSender::WaitUntilDelivered(int timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  return progress_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [this] { return passDone_ && status_.waiting == 0; });
}

void RecordSender::Run() {
  Connection db;
  int pause = timing_.firstPauseMs;
  const auto stopRequested = [this] {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopping_;
  };
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stopping_) return;
      // Cleared before the journal is read. A Notify that arrives during the pass sets it again,
      // which keeps passDone_ false and ends the wait below at once.
      notified_ = false;
    }
    bool delivered = false;
    std::string problem;
    PushReport report;
    if (!db.IsOpen()) {
      Failure failure;
      if (!db.Open(connection_, failure)) problem = failure.text;
    }
    if (db.IsOpen()) {
      delivered = PushJournal(db, journal_, report, stopRequested);
      if (!delivered) problem = report.problem;
    }
    // Counted before the lock is taken, so that CurrentStatus and Notify do not wait while the
    // journal is read.
    const std::int64_t waiting = CountWaiting(journal_);
    std::unique_lock<std::mutex> lock(mutex_);
    status_.delivered += report.delivered;
    status_.refused += report.refused;
    status_.waiting = waiting;
    status_.connected = db.IsOpen() && delivered;
    status_.problem = problem;
    if (delivered && !notified_) passDone_ = true;
    progress_.notify_all();
    if (stopping_) return;
    int wait = timing_.pollMs;
    if (!delivered) {
      db.Close();  // the next try connects again
      wait = pause;
      // This try waits the old pause and the next one the doubled: with the default timing 500,
      // 1000, 2000 and so on to 16000, then 30000 ms.
      pause = std::min(pause * 2, timing_.longestPauseMs);
    } else {
      pause = timing_.firstPauseMs;
    }
    // A Notify cuts a poll short but not a pause: the database is away either way.
    wake_.wait_for(lock, std::chrono::milliseconds(wait),
                   [this, delivered] { return stopping_ || (delivered && notified_); });
  }
}

}  // namespace records::database
