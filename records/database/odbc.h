// A connection to an SQL database through ODBC, with statements that take their values as parameters
// only (a statement's text is always the program's own). Texts go in and come out as UTF-8; the calls
// to the driver manager are the wide-character ones. Failures are status codes with the driver's
// diagnostics in the problem text; a password in the connection string never appears in one.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace records::database {

// The connection string with the value of each PWD key replaced by "***", for messages.
std::string MaskPassword(std::string_view connection);

// The value of the connection string's PWD key, if it has one.
std::optional<std::string> PasswordOf(std::string_view connection);

// The connection string with PWD set to password (braced, so that ';' and '}' in it are kept).
std::string WithPassword(std::string_view connection, std::string_view password);

// A statement's parameter or a result's column: a text, or NULL.
using Value = std::optional<std::string>;
using Row = std::vector<Value>;

// What went wrong with a call: the first diagnostic's SQLSTATE ("08001"…, empty when the driver gave
// none) and a text for the user (what failed, the diagnostics, the masked connection string).
struct Failure {
  std::string sqlState;
  std::string text;
};

class Connection {
 public:
  Connection() = default;
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Connects with the connection string (SQLDriverConnectW, no prompt), within loginSeconds.
  bool Open(const std::string& connection, Failure& failure, int loginSeconds = 10);
  void Close();
  bool IsOpen() const { return connection_ != nullptr; }

  // Runs one statement with its '?' parameters bound in order; rows (may be null) gets each row of
  // a result, every column as text. changed: the rows it inserted, updated or deleted (-1 unknown).
  bool Execute(std::string_view sql, const std::vector<Value>& parameters, Failure& failure,
               const std::function<void(const Row&)>& rows = nullptr, std::int64_t* changed = nullptr);

 private:
  std::string Masked(std::string text) const;

  void* environment_ = nullptr;
  void* connection_ = nullptr;
  std::string maskedConnection_;
  std::optional<std::string> password_;
};

}  // namespace records::database
