// A strict JSON scanner over one line that keeps only the top-level members lists and summaries use
// (and "job"'s path and sha256), and the journal read in large blocks.
#include "records/journal_reading.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/file_access.h"
#include "records/record.h"

namespace records {
namespace {

// Deeper nesting than any record has is refused rather than followed down the stack.
constexpr int MaxDepth = 64;

// A cursor over text that it does not own, which moves forward only. The methods return false when
// the text breaks the grammar, and the cursor may then stand in the middle of a value, so a caller
// gives up the whole line. Take and Peek are the exception: their false only means that another
// character comes next, and just blanks were passed.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

  bool AtEnd() {
    SkipBlanks();
    return at_ == end_;
  }

  void SkipBlanks() {
    while (at_ != end_ && (*at_ == ' ' || *at_ == '\t' || *at_ == '\n' || *at_ == '\r')) ++at_;
  }

  bool Take(char c) {
    SkipBlanks();
    if (at_ == end_ || *at_ != c) return false;
    ++at_;
    return true;
  }

  bool Peek(char c) {
    SkipBlanks();
    return at_ != end_ && *at_ == c;
  }

  // A string, decoded into out (when given).
  bool String(std::string* out) {
    if (!Take('"')) return false;
    if (out) out->clear();
    for (;;) {
      // Plain bytes are gathered as a run and appended in one go; only an escape interrupts it.
      // Utf8Sequence stops on the last byte of its sequence so that the loop's own step moves past
      // it.
      const char* run = at_;
      for (; at_ != end_; ++at_) {
        const auto c = static_cast<unsigned char>(*at_);
        if (c == '"' || c == '\\' || c < 0x20) break;
        if (c >= 0x80 && !Utf8Sequence()) return false;
      }
      if (out) out->append(run, static_cast<std::size_t>(at_ - run));
      // The run ended at a quote, a backslash, a raw control character or the end of the text. The
      // last two are errors; the next line consumes the quote or the backslash.
      if (at_ == end_ || static_cast<unsigned char>(*at_) < 0x20) return false;
      if (*at_++ == '"') return true;
      if (at_ == end_) return false;
      const char escape = *at_++;
      char plain = 0;
      switch (escape) {
        case '"': plain = '"'; break;
        case '\\': plain = '\\'; break;
        case '/': plain = '/'; break;
        case 'b': plain = '\b'; break;
        case 'f': plain = '\f'; break;
        case 'n': plain = '\n'; break;
        case 'r': plain = '\r'; break;
        case 't': plain = '\t'; break;
        case 'u': {
          std::uint32_t code = 0;
          if (!Hex4(code)) return false;
          if (code >= 0xDC00 && code <= 0xDFFF) return false;
          if (code >= 0xD800 && code <= 0xDBFF) {
            std::uint32_t low = 0;
            if (end_ - at_ < 2 || at_[0] != '\\' || at_[1] != 'u') return false;
            at_ += 2;
            if (!Hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          }
          if (out) AppendUtf8(*out, code);
          // Goes on with the outer loop: the code point is already appended, and plain, still 0,
          // must not be added after it.
          continue;
        }
        default: return false;
      }
      if (out) *out += plain;
    }
  }

  // A number's text, checked against JSON's grammar.
  bool Number(std::string_view& text) {
    SkipBlanks();
    const char* start = at_;
    if (at_ != end_ && *at_ == '-') ++at_;
    if (at_ == end_) return false;
    // A leading zero stands alone. For "012" the number ends after the 0, and the caller then
    // finds a 1 where it needs a comma or a closing bracket, which refuses the line.
    if (*at_ == '0') {
      ++at_;
    } else if (!Digits()) {
      return false;
    }
    if (at_ != end_ && *at_ == '.') {
      ++at_;
      if (!Digits()) return false;
    }
    if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
      ++at_;
      if (at_ != end_ && (*at_ == '+' || *at_ == '-')) ++at_;
      if (!Digits()) return false;
    }
    text = std::string_view(start, static_cast<std::size_t>(at_ - start));
    return true;
  }

  // Compares the letters only and does not look at what follows. For "trueish" the rest stays in
  // the text and fails at the caller's next Take.
  bool Word(std::string_view word) {
    SkipBlanks();
    if (static_cast<std::size_t>(end_ - at_) < word.size() || std::memcmp(at_, word.data(), word.size()) != 0)
      return false;
    at_ += word.size();
    return true;
  }

  // Checks a value as strictly as one that is kept, without storing it, so a broken member that
  // nobody uses still makes the line no record. depth is the level of this value: 1 for a member
  // of the record, one more for each object or array around it.
  bool SkipValue(int depth) {
    if (depth > MaxDepth) return false;
    SkipBlanks();
    if (at_ == end_) return false;
    switch (*at_) {
      case '"': return String(nullptr);
      case '{': {
        ++at_;
        if (Take('}')) return true;
        // After a comma another member must follow, so a trailing comma as in {"a":1,} fails,
        // because String finds the brace.
        do {
          if (!String(nullptr) || !Take(':') || !SkipValue(depth + 1)) return false;
        } while (Take(','));
        return Take('}');
      }
      case '[': {
        ++at_;
        if (Take(']')) return true;
        do {
          if (!SkipValue(depth + 1)) return false;
        } while (Take(','));
        return Take(']');
      }
      case 't': return Word("true");
      case 'f': return Word("false");
      case 'n': return Word("null");
      default: {
        std::string_view number;
        return Number(number);
      }
    }
  }

  // A string or null (empty); any other value is skipped and leaves text empty.
  bool Text(std::string& text) {
    text.clear();
    if (Peek('"')) return String(&text);
    return SkipValue(1);
  }

  // An integer, or another value skipped and 0.
  bool Integer(std::int64_t& value, bool* present = nullptr) {
    value = 0;
    if (present) *present = false;
    SkipBlanks();
    if (at_ == end_ || (*at_ != '-' && (*at_ < '0' || *at_ > '9'))) return SkipValue(1);
    std::string_view text;
    if (!Number(text)) return false;
    // A number that is valid JSON but no 64-bit integer does not fail the scan. For "1e3"
    // from_chars stops at the e with value 1, for "1.5" at the point; value is then put back to 0
    // and present stays false. A number too large ends the same way.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
      value = 0;
    } else if (present) {
      *present = true;
    }
    return true;
  }

  bool Real(double& value) {
    value = 0;
    SkipBlanks();
    if (at_ == end_ || (*at_ != '-' && (*at_ < '0' || *at_ > '9'))) return SkipValue(1);
    std::string_view text;
    if (!Number(text)) return false;
    // The grammar is already checked, so the result is not looked at: a number outside the range
    // of double leaves value at 0.
    std::from_chars(text.data(), text.data() + text.size(), value);
    return true;
  }

 private:
  bool Digits() {
    const char* start = at_;
    while (at_ != end_ && *at_ >= '0' && *at_ <= '9') ++at_;
    return at_ != start;
  }

  // Checks the UTF-8 sequence that starts at at_ (a byte of 0x80 or more) and leaves at_ on its last
  // byte: overlong forms, surrogates and code points past U+10FFFF are refused, as a JSON parser does.
  bool Utf8Sequence() {
    const auto lead = static_cast<unsigned char>(*at_);
    const int length = lead >= 0xC2 && lead <= 0xDF   ? 2
                       : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                      : 0;
    if (length == 0 || end_ - at_ < length) return false;
    const auto second = static_cast<unsigned char>(at_[1]);
    // Only the second byte has limits that depend on the lead. After E0 it starts at A0, since
    // less would fit in two bytes; after ED it ends at 9F, since ED A0 begins the surrogates;
    // after F4 it ends at 8F, since F4 90 would be U+110000.
    const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    if (second < low || second > high) return false;
    for (int i = 2; i < length; ++i) {
      if ((static_cast<unsigned char>(at_[i]) & 0xC0) != 0x80) return false;
    }
    at_ += length - 1;
    return true;
  }

  // Takes exactly four digits of either case and skips no blanks. code must come in as 0, because
  // the digits are shifted into it.
  bool Hex4(std::uint32_t& code) {
    if (end_ - at_ < 4) return false;
    for (int i = 0; i < 4; ++i) {
      const char c = *at_++;
      const int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
      if (digit < 0) return false;
      code = code << 4 | static_cast<std::uint32_t>(digit);
    }
    return true;
  }

  // Expects a code point that String has already checked, with surrogate pairs joined. U+20AC
  // takes the three-byte branch: 0xE0 | 2, 0x80 | 0x02 and 0x80 | 0x2C give E2 82 AC.
  static void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | code >> 6);
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | code >> 12);
      out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | code >> 18);
      out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  // Both point into the caller's text, which has to outlive the scanner.
  const char* at_;
  const char* end_;
};

// The fields are cleared first, so that when "job" appears twice nothing of the first remains. A
// job that is no object, such as null, is skipped and leaves both empty. key is only a buffer,
// lent by the caller to save an allocation for each line.
bool ScanJob(Scanner& scan, RecordFields& fields, std::string& key) {
  fields.jobPath.clear();
  fields.jobSha256.clear();
  if (!scan.Peek('{')) return scan.SkipValue(1);
  scan.Take('{');
  if (scan.Take('}')) return true;
  do {
    if (!scan.String(&key) || !scan.Take(':')) return false;
    // Members of the job lie one level deeper than those of the record, hence a depth of 2.
    const bool taken = key == "path"     ? scan.Text(fields.jobPath)
                       : key == "sha256" ? scan.Text(fields.jobSha256)
                                         : scan.SkipValue(2);
    if (!taken) return false;
  } while (scan.Take(','));
  return scan.Take('}');
}

// Reads the value that belongs to key, whose colon has been taken. Switching on the first letter
// keeps the number of comparisons small; a new member has to go under its own letter or it will be
// skipped. An empty key gives 0 and takes the default.
bool ScanMember(Scanner& scan, const std::string& key, RecordFields& f, std::string& scratch) {
  switch (key.size() > 0 ? key[0] : 0) {
    case 'b':
      if (key == "baud") return scan.Integer(f.baud);
      if (key == "bootloader_version") return scan.Text(f.bootloaderVersion);
      if (key == "bytes_sent") return scan.Integer(f.bytesSent);
      break;
    case 'd':
      if (key == "detail") return scan.Text(f.detail);
      break;
    case 'e':
      if (key == "end") return scan.Text(f.end);
      break;
    case 'i':
      if (key == "id") return scan.Text(f.id);
      break;
    case 'j':
      // The scratch string is passed and not key, because ScanJob overwrites its buffer while key
      // still refers to the name of this member.
      if (key == "job") return ScanJob(scan, f, scratch);
      break;
    case 'k':
      if (key == "kind") return scan.Text(f.kind);
      break;
    case 'l':
      if (key == "lot") return scan.Text(f.lot);
      break;
    case 'm':
      if (key == "model") return scan.Text(f.model);
      break;
    case 'o':
      if (key == "operator") return scan.Text(f.operatorName);
      break;
    case 'p':
      if (key == "port") return scan.Text(f.port);
      if (key == "part_id") return scan.Integer(f.partId, &f.hasPartId);
      break;
    case 'r':
      if (key == "run") return scan.Text(f.run);
      if (key == "result") return scan.Text(f.result);
      break;
    case 's':
      if (key == "start") return scan.Text(f.start);
      if (key == "station") return scan.Text(f.station);
      if (key == "stage") return scan.Text(f.stage);
      if (key == "status") return scan.Integer(f.status);
      if (key == "seconds") return scan.Real(f.seconds);
      break;
    case 't':
      if (key == "text") return scan.Text(f.text);
      if (key == "tool_version") return scan.Text(f.toolVersion);
      break;
    case 'u':
      if (key == "unit") return scan.Integer(f.unit);
      break;
    case 'v':
      if (key == "verify") return scan.Text(f.verify);
      break;
    default: break;
  }
  // Reached by unknown names, including those that share a first letter with a known one, so a
  // record with additional members is still read.
  return scan.SkipValue(1);
}

}  // namespace

// True only for one whole JSON object with nothing but blanks after it. When it returns false,
// fields may hold the members scanned before the error. A member that is missing keeps its default
// value.
bool ScanRecord(std::string_view line, RecordFields& fields) {
  fields = RecordFields{};
  // Set before a byte order mark is removed, so it stands for the line as it was given.
  fields.line = line;
  // A line that an editor began with a byte order mark is still the record after it.
  if (line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
  Scanner scan(line);
  if (!scan.Take('{')) return false;
  std::string key, scratch;
  if (!scan.Take('}')) {
    do {
      if (!scan.String(&key) || !scan.Take(':') || !ScanMember(scan, key, fields, scratch)) return false;
    } while (scan.Take(','));
    if (!scan.Take('}')) return false;
  }
  if (!scan.AtEnd()) return false;
  // The start time is the one member whose content decides: a well-formed object whose start
  // cannot be parsed is no record.
  return ParseUtcTimestamp(fields.start, fields.startMs);
}

// Calls visit for each record as it is read, so records may already have been visited when a later
// read error makes it return false. The same fields object is reused for the next line; a visitor
// that wants to keep something must copy it.
bool ReadJournal(const std::string& path, const std::function<void(const RecordFields&)>& visit,
                 std::vector<std::string>& warnings, std::string& problem) {
  const auto cannot = [&](const std::string& why) {
    problem = "cannot read the record journal " + path + " (" + why + ")";
    return false;
  };
  platform::FileKind kind = platform::FileKind::Other;
  if (!platform::KindOfFile(path, kind)) return cannot(std::strerror(errno));
  // Tested before the file is opened, since opening a named pipe for reading can block until
  // something writes to it.
  if (kind != platform::FileKind::Regular) return cannot("not a regular file");
  std::FILE* file = platform::OpenFile(path, "rb");
  if (!file) return cannot(std::strerror(errno));
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> closing(file, std::fclose);

  constexpr std::size_t Block = 1 << 20;
  std::string buffer;
  std::size_t used = 0;  // bytes of buffer before the line not yet ended
  std::uint64_t lineNumber = 0;
  RecordFields fields;
  const auto takeLine = [&](std::string_view line) {
    // Blank lines are counted before they are passed over, so that the numbers in warnings match
    // those an editor shows.
    ++lineNumber;
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) return;
    if (ScanRecord(line, fields)) {
      visit(fields);
    } else {
      warnings.push_back(path + ":" + std::to_string(lineNumber) +
                         ": not a whole record (a write cut short, or an edit?); skipped");
    }
  };
  for (;;) {
    // The unfinished line moves to the front and the next block is read in behind it. If 1048576
    // bytes were read and the last line feed is byte 1047999, used is 1048000 and 576 bytes are
    // kept. A line longer than a block thus grows the buffer until its end is found.
    const std::size_t kept = buffer.size() - used;
    std::memmove(buffer.data(), buffer.data() + used, kept);
    // May move the buffer's memory, which would leave views into it dangling; by now every
    // complete line has been handled.
    buffer.resize(kept + Block);
    const std::size_t got = std::fread(buffer.data() + kept, 1, Block, file);
    buffer.resize(kept + got);
    used = 0;
    if (got == 0) break;
    for (;;) {
      const std::size_t end = std::string_view(buffer).find('\n', used);
      if (end == std::string_view::npos) break;
      takeLine(std::string_view(buffer.data() + used, end - used));
      used = end + 1;
    }
  }
  // fread returns 0 both at the end and on an error. This is checked before the remainder is used,
  // so that a line cut off by a read error is not reported as a damaged record. EIO stands in when
  // errno was not set.
  if (std::ferror(file)) return cannot(std::strerror(errno ? errno : EIO));
  // What remains is a last line without a line feed. It is tried like the others: a whole record
  // is visited, a partial one gives a warning.
  if (!buffer.empty()) takeLine(buffer);
  return true;
}

}  // namespace records
