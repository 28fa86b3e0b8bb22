// ODBC through the wide-character calls: under wine only those reach the host's driver manager, and
// Windows prefers them too. SQLWCHAR is UTF-16 on both systems (unixODBC's default build).
#include "records/database/odbc.h"

#ifdef _WIN32
// ODBC's headers take their types from windows.h.
#include <windows.h>
#endif
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <cstring>
#include <memory>

namespace records::database {
namespace {

// Converts between UTF-8 and the driver manager's UTF-16, and wraps one ODBC connection. Utf16 and
// Utf8 carry text in and out. Attributes splits a connection string for MaskPassword and
// PasswordOf, and Open keeps both results so that later failure texts can name the connection
// without its password. Open must succeed before Execute can run anything, and Execute makes and
// frees a statement handle per call. Failures go through Diagnostics and then mostly through
// Masked before they reach the caller's Failure.
static_assert(sizeof(SQLWCHAR) == 2, "SQLWCHAR must be UTF-16");

// Appends the UTF-16 of UTF-8 text; a bad byte becomes U+FFFD.
std::u16string Utf16(std::string_view text) {
  // Each byte yields at most one UTF-16 unit (four bytes give two), so the text's size is enough
  // room. Text such as E2 82 AC is gathered six bits at a time: 0x2, then 0x82, then 0x20AC.
  std::u16string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<unsigned char>(text[i]);
    std::uint32_t code = 0xFFFD;
    std::size_t length = 1;
    if (byte < 0x80) {
      code = byte;
    } else {
      // need is the number of continuation bytes and least the smallest code that deserves that
      // length. A stray continuation byte matches no branch, leaves need at 0 and so counts as
      // bad.
      std::size_t need = 0;
      std::uint32_t value = 0, least = 0;
      if ((byte & 0xE0) == 0xC0) {
        need = 1, value = byte & 0x1F, least = 0x80;
      } else if ((byte & 0xF0) == 0xE0) {
        need = 2, value = byte & 0x0F, least = 0x800;
      } else if ((byte & 0xF8) == 0xF0) {
        need = 3, value = byte & 0x07, least = 0x10000;
      }
      bool good = need > 0;
      for (std::size_t k = 1; good && k <= need; ++k) {
        if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
          good = false;
        } else {
          value = (value << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
      }
      // Rejects overlong forms, codes past the Unicode range and encoded surrogates. length then
      // stays 1, so reading resumes at the very next byte: C0 80 gives two U+FFFD, one for each
      // byte.
      if (good && value >= least && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF)) {
        code = value;
        length = need + 1;
      }
    }
    i += length;
    // Codes above U+FFFF need a surrogate pair: 0x1F600 less 0x10000 is 0xF600, whose upper ten
    // bits give 0xD83D and lower ten 0xDE00.
    if (code >= 0x10000) {
      code -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (code >> 10));
      out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    } else {
      out += static_cast<char16_t>(code);
    }
  }
  return out;
}

// The length is in UTF-16 units, and no NUL is looked for, so the caller has to pass the exact
// count. The reserve is a first estimate; a unit can grow to three bytes.
std::string Utf8(const SQLWCHAR* text, std::size_t length) {
  std::string out;
  out.reserve(length);
  for (std::size_t i = 0; i < length; ++i) {
    std::uint32_t code = text[i];
    // A high surrogate counts only with a low one right after it, and the pair takes two units:
    // D83D DE00 becomes 0x1F600, written as F0 9F 98 80. A surrogate on its own becomes U+FFFD, so
    // the output stays valid UTF-8.
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = 0xFFFD;
    }
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return out;
}

// ODBC takes non-const pointers even for input. The pointer belongs to the string, so it holds
// only while the string lives and is not changed; for an empty string it is still not null.
SQLWCHAR* Wide(std::u16string& text) { return reinterpret_cast<SQLWCHAR*>(text.data()); }

// SQL_SUCCESS_WITH_INFO is a success too: SQLGetData, for example, uses it to say that a value was
// cut to the buffer.
bool Succeeded(SQLRETURN code) { return code == SQL_SUCCESS || code == SQL_SUCCESS_WITH_INFO; }

// The handle's diagnostics, "[SQLSTATE] text" each; the first SQLSTATE into state.
std::string Diagnostics(SQLSMALLINT type, SQLHANDLE handle, std::string& state) {
  // Must run before another call on the same handle, which would discard its records. Records
  // count from 1, and the loop ends at the first one that cannot be had, or after eight.
  std::string text;
  for (SQLSMALLINT record = 1; record <= 8; ++record) {
    SQLWCHAR sqlState[6] = {};
    SQLINTEGER native = 0;
    SQLWCHAR message[1024] = {};
    SQLSMALLINT length = 0;
    const SQLRETURN code = SQLGetDiagRecW(type, handle, record, sqlState, &native, message,
                                          SQLSMALLINT(sizeof message / sizeof *message), &length);
    if (!Succeeded(code)) break;
    const std::string stateText = Utf8(sqlState, 5);
    // The first state is kept only if the caller passes an empty string, which is why Open and
    // Execute reset failure at their start.
    if (state.empty()) state = stateText;
    // ODBC reports the full length of a message even when it was cut to the buffer. Without the
    // limit to 1023 units, Utf8 would read past the array.
    std::size_t shown = static_cast<std::size_t>(length);
    if (shown >= sizeof message / sizeof *message) shown = sizeof message / sizeof *message - 1;
    std::string line = Utf8(message, shown);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!text.empty()) text += "; ";
    text += "[";
    text += stateText;
    text += "] ";
    text += line;
  }
  return text.empty() ? "no diagnostics from the driver" : text;
}

// Offsets into the string that was split, so they mean something only with that same string. With
// a '=' valueBegin is keyEnd + 1; a piece without one has both equal, which is how callers
// recognise and skip it.
struct Attribute {
  std::size_t keyBegin, keyEnd, valueBegin, valueEnd, end;  // end: past the ';' or the text
};

// The connection string's KEY=VALUE pairs; a value in braces may hold ';' and "}}" for '}'.
std::vector<Attribute> Attributes(std::string_view text) {
  std::vector<Attribute> attributes;
  std::size_t at = 0;
  while (at < text.size()) {
    Attribute a{};
    a.keyBegin = at;
    const std::size_t equals = text.find('=', at);
    const std::size_t semicolon = text.find(';', at);
    // A ';' before the next '=' ends a piece that has no value. In "A;B=1" the first piece has key
    // and value offsets 1 and end 2, and the search goes on at "B".
    if (equals == std::string_view::npos || (semicolon != std::string_view::npos && semicolon < equals)) {
      a.keyEnd = a.valueBegin = a.valueEnd = semicolon == std::string_view::npos ? text.size() : semicolon;
      a.end = semicolon == std::string_view::npos ? text.size() : semicolon + 1;
      attributes.push_back(a);
      at = a.end;
      continue;
    }
    a.keyEnd = equals;
    a.valueBegin = equals + 1;
    std::size_t end = a.valueBegin;
    // Inside braces a ';' does not end the value and "}}" does not close it. In "PWD={a;b}}c};X=1"
    // the value runs from 4 to 12, braces included, and the next key starts at 13. A brace that is
    // never closed takes the rest of the text.
    if (end < text.size() && text[end] == '{') {
      ++end;
      while (end < text.size()) {
        if (text[end] == '}') {
          if (end + 1 < text.size() && text[end + 1] == '}') {
            end += 2;
            continue;
          }
          ++end;
          break;
        }
        ++end;
      }
      const std::size_t next = text.find(';', end);
      end = next == std::string_view::npos ? text.size() : next;
    } else {
      const std::size_t next = text.find(';', end);
      end = next == std::string_view::npos ? text.size() : next;
    }
    a.valueEnd = end;
    a.end = end < text.size() ? end + 1 : end;
    attributes.push_back(a);
    at = a.end;
  }
  return attributes;
}

// Accepts both PWD and PASSWORD in any ASCII case, with spaces around the key ignored. The length
// test after trimming spares other keys the lower-case copy.
bool IsPasswordKey(std::string_view key) {
  std::size_t begin = 0, end = key.size();
  while (begin < end && key[begin] == ' ') ++begin;
  while (end > begin && key[end - 1] == ' ') --end;
  key = key.substr(begin, end - begin);
  if (key.size() != 3 && key.size() != 8) return false;
  std::string lower;
  for (const char c : key) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return lower == "pwd" || lower == "password";
}

}  // namespace

// Copies the text between password values unchanged, with copied marking where the next stretch
// starts: "UID=a;PWD=b;DSN=c" becomes "UID=a;PWD=***;DSN=c". Every matching key is masked, not
// just the first.
std::string MaskPassword(std::string_view connection) {
  std::string masked;
  std::size_t copied = 0;
  for (const Attribute& a : Attributes(connection)) {
    if (a.keyEnd == a.valueBegin || !IsPasswordKey(connection.substr(a.keyBegin, a.keyEnd - a.keyBegin))) continue;
    masked.append(connection.substr(copied, a.valueBegin - copied));
    masked += "***";
    copied = a.valueEnd;
  }
  masked.append(connection.substr(copied));
  return masked;
}

// Returns the plain password, with the outer braces removed and "}}" turned back into '}':
// "{a}}b}" gives "a}b". A key with an empty value gives an empty string, not nullopt. Where
// several keys match, the last one is returned.
std::optional<std::string> PasswordOf(std::string_view connection) {
  std::optional<std::string> password;
  for (const Attribute& a : Attributes(connection)) {
    if (a.keyEnd == a.valueBegin || !IsPasswordKey(connection.substr(a.keyBegin, a.keyEnd - a.keyBegin))) continue;
    std::string_view value = connection.substr(a.valueBegin, a.valueEnd - a.valueBegin);
    std::string text;
    if (!value.empty() && value.front() == '{') {
      value.remove_prefix(1);
      if (!value.empty() && value.back() == '}') value.remove_suffix(1);
      for (std::size_t i = 0; i < value.size(); ++i) {
        text += value[i];
        if (value[i] == '}' && i + 1 < value.size() && value[i + 1] == '}') ++i;
      }
    } else {
      text = value;
    }
    password = text;
  }
  return password;
}

// Doubles each '}' so that the closing brace stays recognisable: "DSN=x" with password "a}b"
// becomes "DSN=x;PWD={a}}b};". PasswordOf reads the same password back from it.
std::string WithPassword(std::string_view connection, std::string_view password) {
  std::string text(connection);
  if (!text.empty() && text.back() != ';') text += ';';
  text += "PWD={";
  for (const char c : password) {
    text += c;
    if (c == '}') text += '}';
  }
  text += "};";
  return text;
}

Connection::~Connection() { Close(); }

// Covers what MaskPassword cannot: the password turning up in a driver's message outside its
// KEY=VALUE pair. The search goes on after the three stars, since a password of "*" would
// otherwise be found in its own replacement without end. An empty password matches everywhere and
// is left out.
std::string Connection::Masked(std::string text) const {
  if (!password_ || password_->empty()) return text;
  for (std::size_t at = text.find(*password_); at != std::string::npos; at = text.find(*password_, at + 3))
    text.replace(at, password_->size(), "***");
  return text;
}

// Replaces any earlier connection, even when the new one then fails. The masked string and the
// password are set before the first ODBC call, because the failure texts below depend on them.
bool Connection::Open(const std::string& connection, Failure& failure, int loginSeconds) {
  Close();
  maskedConnection_ = MaskPassword(connection);
  password_ = PasswordOf(connection);
  failure = {};
  SQLHANDLE environment = SQL_NULL_HANDLE;
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment))) {
    failure.text = "cannot start ODBC: the driver manager gives no environment";
    return false;
  }
  environment_ = environment;
  // The version has to be set before a connection handle can be made from the environment.
  SQLSetEnvAttr(environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLHANDLE handle = SQL_NULL_HANDLE;
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_DBC, environment, &handle))) {
    failure.text = "cannot start ODBC: " + Diagnostics(SQL_HANDLE_ENV, environment, failure.sqlState);
    Close();
    return false;
  }
  // A zero or negative loginSeconds becomes 0, which in ODBC means no time limit.
  SQLSetConnectAttrW(handle, SQL_ATTR_LOGIN_TIMEOUT,
                     reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(loginSeconds > 0 ? loginSeconds : 0)), 0);
  std::u16string text = Utf16(connection);
  SQLWCHAR out[1024];
  SQLSMALLINT outLength = 0;
  const SQLRETURN code = SQLDriverConnectW(handle, nullptr, Wide(text), static_cast<SQLSMALLINT>(text.size()), out,
                                           SQLSMALLINT(sizeof out / sizeof *out), &outLength, SQL_DRIVER_NOPROMPT);
  if (!Succeeded(code)) {
    failure.text = Masked("cannot connect to the database (" + maskedConnection_ +
                          "): " + Diagnostics(SQL_HANDLE_DBC, handle, failure.sqlState));
    // connection_ is still null here, so Close would not free this handle. It has to go first,
    // since an environment cannot be freed while it has connections. The diagnostics were read
    // before that, while the handle existed.
    SQLFreeHandle(SQL_HANDLE_DBC, handle);
    Close();
    return false;
  }
  connection_ = handle;
  return true;
}

// Goes from the inner handle to the outer: disconnect, free the connection, then its environment.
// Nulling the members makes a second call harmless, which Open, its failure paths and the
// destructor rely on.
void Connection::Close() {
  if (connection_) {
    SQLDisconnect(static_cast<SQLHANDLE>(connection_));
    SQLFreeHandle(SQL_HANDLE_DBC, static_cast<SQLHANDLE>(connection_));
    connection_ = nullptr;
  }
  if (environment_) {
    SQLFreeHandle(SQL_HANDLE_ENV, static_cast<SQLHANDLE>(environment_));
    environment_ = nullptr;
  }
}

bool Connection::Execute(std::string_view sql, const std::vector<Value>& parameters, Failure& failure,
                         const std::function<void(const Row&)>& rows, std::int64_t* changed) {
  failure = {};
  // 08003 is the standard SQLSTATE for a connection that does not exist, set here because there is
  // no handle to ask.
  if (!connection_) {
    failure.sqlState = "08003";
    failure.text = "not connected to the database";
    return false;
  }
  SQLHANDLE statement = SQL_NULL_HANDLE;
  if (!Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, static_cast<SQLHANDLE>(connection_), &statement))) {
    failure.text = Masked("cannot make a statement on the database (" + maskedConnection_ +
                          "): " + Diagnostics(SQL_HANDLE_DBC, static_cast<SQLHANDLE>(connection_), failure.sqlState));
    return false;
  }
  // Frees the statement on every return below, including a callback that throws. fail reads the
  // diagnostics before that happens, as it runs ahead of the return.
  const std::unique_ptr<void, void (*)(void*)> freed(statement, [](void* s) { SQLFreeHandle(SQL_HANDLE_STMT, s); });
  const auto fail = [&](const char* what) {
    failure.text = Masked(std::string(what) + " (" + maskedConnection_ +
                          "): " + Diagnostics(SQL_HANDLE_STMT, statement, failure.sqlState));
    return false;
  };

  // The values stay in place until the statement has run.
  std::vector<std::u16string> texts(parameters.size());
  // SQLBindParameter keeps the addresses and the driver reads them when the statement runs. Both
  // vectors therefore get their full size first and must not grow afterwards.
  std::vector<SQLLEN> indicators(parameters.size());
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    if (parameters[i]) texts[i] = Utf16(*parameters[i]);
    // Lengths are in bytes: "abc" gives 6. An empty text gives 0 and stays distinct from NULL,
    // which is marked by the indicator alone. The column size is at least 1 because drivers may
    // refuse a size of 0.
    indicators[i] = parameters[i] ? static_cast<SQLLEN>(texts[i].size() * sizeof(SQLWCHAR)) : SQL_NULL_DATA;
    const SQLULEN columnSize = texts[i].empty() ? 1 : texts[i].size();
    const SQLRETURN bound = SQLBindParameter(statement, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_WCHAR,
                                             SQL_WVARCHAR, columnSize, 0, Wide(texts[i]),
                                             indicators[i] > 0 ? indicators[i] : 0, &indicators[i]);
    if (!Succeeded(bound)) return fail("cannot bind a statement's value");
  }
  std::u16string text = Utf16(sql);
  const SQLRETURN ran = SQLExecDirectW(statement, Wide(text), static_cast<SQLINTEGER>(text.size()));
  // ODBC 3 answers SQL_NO_DATA when an update, insert or delete touched no row. That is a success
  // with a count of 0, not a failure.
  if (ran == SQL_NO_DATA) {
    if (changed) *changed = 0;
    return true;
  }
  if (!Succeeded(ran)) return fail("the database refused a statement");
  if (changed) {
    SQLLEN count = -1;
    if (!Succeeded(SQLRowCount(statement, &count))) count = -1;
    *changed = count;
  }
  if (!rows) return true;
  SQLSMALLINT columns = 0;
  if (!Succeeded(SQLNumResultCols(statement, &columns))) return fail("cannot read a result's columns");
  if (columns <= 0) return true;
  // The same Row is refilled for each fetch, so a callback must copy what it wants to keep. If a
  // later fetch fails, Execute returns false although earlier rows have been handed over.
  Row row(static_cast<std::size_t>(columns));
  std::vector<SQLWCHAR> buffer(4096);
  for (;;) {
    const SQLRETURN fetched = SQLFetch(statement);
    if (fetched == SQL_NO_DATA) break;
    if (!Succeeded(fetched)) return fail("cannot read a result's row");
    for (SQLSMALLINT column = 1; column <= columns; ++column) {
      Value& value = row[static_cast<std::size_t>(column - 1)];
      value.reset();
      std::u16string whole;
      // Long values come in parts. A text of 10000 units arrives as 4095, 4095 and 1810; the
      // indicator gives what was left before each call (20000, 11810, 3620 bytes), or SQL_NO_TOTAL
      // when the driver cannot tell.
      for (;;) {
        SQLLEN indicator = 0;
        const SQLRETURN got = SQLGetData(statement, static_cast<SQLUSMALLINT>(column), SQL_C_WCHAR, buffer.data(),
                                         static_cast<SQLLEN>(buffer.size() * sizeof(SQLWCHAR)), &indicator);
        if (got == SQL_NO_DATA) break;
        if (!Succeeded(got)) return fail("cannot read a result's value");
        if (indicator == SQL_NULL_DATA) break;
        std::size_t units = buffer.size() - 1;  // a part that did not fit: the buffer less its NUL
        if (indicator != SQL_NO_TOTAL && static_cast<std::size_t>(indicator) / sizeof(SQLWCHAR) <= units)
          units = static_cast<std::size_t>(indicator) / sizeof(SQLWCHAR);
        whole.append(reinterpret_cast<const char16_t*>(buffer.data()), units);
        // Marks the column as not NULL even when the part has no units, so an empty text comes out
        // as "" and not as NULL.
        value = std::string();
        if (got == SQL_SUCCESS) break;
      }
      // Converted once all parts are joined, because a surrogate pair may be split between two of
      // them.
      if (value) *value = Utf8(reinterpret_cast<const SQLWCHAR*>(whole.data()), whole.size());
    }
    rows(row);
  }
  return true;
}

}  // namespace records::database
