// A PostgreSQL server of the test's own: a cluster in a temporary folder, reached on a Unix socket in
// that folder only, run by an unprivileged user (initdb refuses root; tests run as root in CI), with a
// password (scram-sha-256) so that connections prove the password reaches the driver. Stopped and
// removed at the end.
#pragma once

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/portable_test_system.h"

namespace records_db_test {

class PostgresServer {
 public:
  static constexpr const char* Password = "s3cret;pa}ss";

  // The folder of initdb and pg_ctl, empty when PostgreSQL is not installed.
  static std::string Binaries() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", error)) {
      const std::filesystem::path bin = entry.path() / "bin";
      if (std::filesystem::exists(bin / "initdb") && std::filesystem::exists(bin / "pg_ctl")) return bin.string();
    }
    return {};
  }

  ~PostgresServer() {
    Stop();
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }

  // initdb and start; false with problem set. durable: the server syncs its writes to the disk (as a
  // site's does), else it skips that for speed.
  bool Start(std::string& problem, bool durable = false) {
    durable_ = durable;
    bin_ = Binaries();
    if (bin_.empty()) {
      problem = "no PostgreSQL under /usr/lib/postgresql";
      return false;
    }
    folder_ = testing_support::MakeTempFolder("kv5300-pg");
    if (::geteuid() == 0) {
      const passwd* nobody = ::getpwnam("nobody");
      if (!nobody || ::chown(folder_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
        problem = "cannot give " + folder_ + " to the user nobody";
        return false;
      }
      runAs_ = "runuser -u nobody -- ";
    }
    ::chmod(folder_.c_str(), 0755);
    { std::ofstream(folder_ + "/password") << Password << "\n"; }
    ::chmod((folder_ + "/password").c_str(), 0644);
    const std::string initdb = runAs_ + bin_ + "/initdb -D " + folder_ +
                               "/data -U kv5300 -A scram-sha-256 --pwfile=" + folder_ +
                               "/password --no-sync -E UTF8 --locale=C >" + folder_ + "/initdb.log 2>&1";
    if (std::system(initdb.c_str()) != 0) {
      problem = "initdb failed: see " + folder_ + "/initdb.log";
      return false;
    }
    return Resume(problem);
  }

  // Starts the server again after Stop.
  bool Resume(std::string& problem) {
    const std::string start = runAs_ + bin_ + "/pg_ctl -D " + folder_ + "/data -l " + folder_ +
                              "/server.log -w -t 60 -o \"-k " + folder_ + " -c listen_addresses= -p 5432" +
                              (durable_ ? "" : " -c fsync=off") + "\" start >/dev/null 2>&1";
    running_ = std::system(start.c_str()) == 0;
    if (!running_) problem = "the PostgreSQL server did not start: see " + folder_ + "/server.log";
    return running_;
  }

  // A fast stop: the server ends its clients' sessions.
  void Stop() {
    if (!running_) return;
    const std::string stop = runAs_ + bin_ + "/pg_ctl -D " + folder_ + "/data -m fast -w stop >/dev/null 2>&1";
    running_ = std::system(stop.c_str()) != 0;
  }

  // The connection string of a database of this server, without its password.
  std::string Connection(const std::string& database) const {
    return "Driver=PostgreSQL Unicode;Servername=" + folder_ + ";Port=5432;Database=" + database + ";UID=kv5300";
  }

  const std::string& Folder() const { return folder_; }

 private:
  std::string bin_, folder_, runAs_;
  bool running_ = false, durable_ = false;
};

}  // namespace records_db_test
