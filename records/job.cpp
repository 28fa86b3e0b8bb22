// Job files as JSON (nlohmann-json, parsed without exceptions), and the check of their files.
#include "records/job.h"

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "isp/model_codes.h"
#include "isp/programming_session.h"
#include "platform/file_paths.h"
#include "platform/regular_file.h"
#include "records/sha256.h"

namespace records {
namespace {

using Json = nlohmann::ordered_json;

constexpr char JobFormat[] = "kv5300 job";
constexpr int JobVersion = 1;
const char* const Labels[] = {"firmware", "fonts", "headers"};

// Why a file could not be read whole, for a message that has already named it.
std::string ReadProblem(platform::RegularFileRead read, std::uint64_t size, std::size_t limit) {
  // The Failed case reads errno, so this has to run right after the read that failed, before
  // another call can change it. A size of 0 with TooLarge means that no size over the limit was
  // known beforehand. The limit is shown in MiB: 64 << 20 gives "64 MiB".
  switch (read) {
    case platform::RegularFileRead::Read: return "";
    case platform::RegularFileRead::Failed: return std::strerror(errno);
    case platform::RegularFileRead::Folder: return "it is a folder";
    case platform::RegularFileRead::NotRegular: return "it is not a regular file";
    case platform::RegularFileRead::TooLarge:
      return (size ? "it has " + std::to_string(size) + " bytes" : std::string("it grew while read")) +
             ", more than the " + std::to_string(limit >> 20) + " MiB allowed";
  }
  return "";
}

// Checks the text by hand and refuses what JSON output could not carry unchanged: stray
// continuation bytes, sequences cut off at the end, overlong forms, surrogates and code points
// past U+10FFFF. Empty text is valid.
bool ValidUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (length == 0 || at + length > text.size() || (length == 2 && lead < 0xC2)) return false;
    // The mask keeps the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. For E2 82 AC the lead gives 2, and the two following bytes make it 0x20AC.
    std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
      const auto next = static_cast<unsigned char>(text[at + i]);
      if ((next >> 6) != 2) return false;
      code = code << 6 | (next & 0x3F);
    }
    if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
        (length == 4 && (code < 0x10000 || code > 0x10FFFF)))
      return false;
    at += length;
  }
  return true;
}

bool IsAbsolute(const std::string& path) {
#ifdef _WIN32
  // A drive letter counts only with a separator after the colon; "C:file" depends on the drive's
  // current folder and is not absolute. The second form is a path that begins with two separators,
  // such as a network share.
  if (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) return true;
  return path.size() >= 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/');
#else
  return !path.empty() && path[0] == '/';
#endif
}

// Only lower-case digits pass, because CheckJobFiles compares the digest as plain text with the
// one that Sha256Hex makes.
bool IsHexDigest(const std::string& text) {
  if (text.size() != 64) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

bool PinFile(const std::string& label, const std::string& path, PinnedFile& file, std::string& problem) {
  std::string bytes;
  std::uint64_t size = 0;
  // The whole file is held in memory, and size and digest are both taken from these same bytes, so
  // the two cannot describe different states of the file.
  const platform::RegularFileRead read = platform::ReadRegularFile(path, PinnedFileLimit, bytes, size);
  if (read != platform::RegularFileRead::Read) {
    problem = "cannot read the " + label + " file " + path + ": " + ReadProblem(read, size, PinnedFileLimit);
    return false;
  }
  file = {label, path, bytes.size(), Sha256Hex(bytes)};
  return true;
}

bool JobText(const Job& job, std::string& text, std::string& problem) {
  Json files = Json::array();
  for (const PinnedFile& file : job.files) {
    // Checked before the dump, whose replace handler would otherwise put U+FFFD into the path and
    // produce a job that names another file.
    if (!ValidUtf8(file.path)) {
      problem = "the " + file.label + " file's path is not valid UTF-8, which a job file cannot hold: " + file.path;
      return false;
    }
    files.push_back({{"label", file.label}, {"path", file.path}, {"size", file.size}, {"sha256", file.sha256}});
  }
  // Json is the ordered variant, so the members are written in the order given here.
  const Json json = {{"format", JobFormat}, {"version", JobVersion}, {"model", job.model},
                     {"baud", job.baud},    {"verify", job.verify},  {"files", files}};
  // ASCII escaping is off, so paths stay readable as UTF-8. With the replace handler a bad byte in
  // another value is replaced, where the default handler would throw.
  text = json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
  return true;
}

bool LoadJob(const std::string& path, Job& job, std::string& problem) {
  // Emptied first, so nothing of an earlier job remains. After a failure the job may be partly
  // filled and must not be used.
  job = {};
  std::string text;
  std::uint64_t size = 0;
  const platform::RegularFileRead read = platform::ReadRegularFile(path, JobFileLimit, text, size);
  if (read != platform::RegularFileRead::Read) {
    problem = "cannot read the job file " + path + ": " + ReadProblem(read, size, JobFileLimit);
    return false;
  }
  // Returns false, so that each check below can set the problem and leave in one statement.
  const auto refuse = [&](const std::string& what) {
    problem = "the job file " + path + " " + what;
    return false;
  };
  // The false argument turns exceptions off: bad input gives a discarded value, tested next. The
  // json is const, and operator[] on a const object must not be asked for a missing key, so
  // contains comes before each lookup.
  const Json json = Json::parse(text, nullptr, false);
  if (json.is_discarded()) return refuse("is not JSON; make it again with: kv5300 job create");
  if (!json.is_object() || !json.contains("format") || json["format"] != JobFormat)
    return refuse("is not a kv5300 job (no \"format\": \"kv5300 job\")");
  if (!json.contains("version") || json["version"] != JobVersion)
    return refuse("has a version this kv5300 does not know (it reads version 1)");

  const auto textOf = [&](const char* key, std::string& value) {
    if (!json.contains(key) || !json[key].is_string()) return false;
    value = json[key].get<std::string>();
    return true;
  };
  std::string model;
  if (!textOf("model", model) || !isp::ModelCodeFromName(model))
    return refuse("names no known model (KV5310 or KV5320)");
  job.model = isp::ModelName(*isp::ModelCodeFromName(model));
  const std::int64_t baud = json.contains("baud") && json["baud"].is_number_integer() ? json["baud"].get<std::int64_t>()
                                                                                      : 0;
  // The range is checked on 64 bits before the cast to 32. Otherwise 4294976896, which is 2^32 +
  // 9600, would be cut down to 9600 and pass as supported. A missing or non-integer baud arrives
  // here as 0.
  if (baud <= 0 || baud > 1000000 || !isp::IsSupportedBaudRate(static_cast<std::int32_t>(baud)))
    return refuse("has no supported baud rate (9600, 19200, 38400, 57600, 115200 or 230400)");
  job.baud = static_cast<std::int32_t>(baud);
  if (!textOf("verify", job.verify) || (job.verify != "readback" && job.verify != "compare"))
    return refuse("has no verification (readback or compare)");

  if (!json.contains("files") || !json["files"].is_array() || json["files"].empty() || json["files"].size() > 3)
    return refuse("names no files (one to three: firmware, fonts, headers)");
  const std::size_t folderEnd = platform::LastPathSeparator(path);
  // Keeps the separator at the end, so a relative path can simply be appended: for "/jobs/a.json"
  // the folder is "/jobs/" and "fw.hex" becomes "/jobs/fw.hex". Without a separator the folder is
  // empty and the path stays relative to the current folder.
  const std::string folder = folderEnd == std::string::npos ? "" : path.substr(0, folderEnd + 1);
  for (const Json& entry : json["files"]) {
    PinnedFile file;
    // The size must be an unsigned integer: the parser stores -1 as signed and 12.0 as a float, so
    // both are refused here.
    const bool formed = entry.is_object() && entry.contains("label") && entry["label"].is_string() &&
                        entry.contains("path") && entry["path"].is_string() && entry.contains("size") &&
                        entry["size"].is_number_unsigned() && entry.contains("sha256") && entry["sha256"].is_string();
    if (!formed) return refuse("has a file without its label, path, size and sha256");
    file.label = entry["label"].get<std::string>();
    file.path = entry["path"].get<std::string>();
    file.size = entry["size"].get<std::uint64_t>();
    file.sha256 = entry["sha256"].get<std::string>();
    bool known = false;
    for (const char* label : Labels) known = known || file.label == label;
    if (!known) return refuse("has a file labelled '" + file.label + "' (firmware, fonts or headers)");
    // job.files holds the entries accepted so far. With known labels and no repeats, each label
    // finds at most one file in the sort below.
    for (const PinnedFile& earlier : job.files) {
      if (earlier.label == file.label) return refuse("names the " + file.label + " file twice");
    }
    if (file.path.empty()) return refuse("has an empty path for the " + file.label + " file");
    if (!IsHexDigest(file.sha256))
      return refuse("has a sha256 of the " + file.label + " file that is not 64 hex digits");
    if (!IsAbsolute(file.path)) file.path = folder + file.path;
    job.files.push_back(file);
  }
  // Programmed in the order of the labels, as kv5300 flash does.
  std::vector<PinnedFile> ordered;
  for (const char* label : Labels) {
    for (const PinnedFile& file : job.files) {
      if (file.label == label) ordered.push_back(file);
    }
  }
  job.files = ordered;
  job.path = path;
  // Taken over the text as read, not over the parsed values, so a change of spacing alone also
  // gives the job file another digest.
  job.sha256 = Sha256Hex(text);
  return true;
}

// Reads and hashes every file afresh through PinFile, so a file that is gone or unreadable fails
// with PinFile's own message. A job without files passes.
bool CheckJobFiles(const Job& job, std::string& problem) {
  for (const PinnedFile& pinned : job.files) {
    PinnedFile now;
    if (!PinFile(pinned.label, pinned.path, now, problem)) return false;
    // The size is compared first because its message can give both byte counts. An edit that keeps
    // the length is left for the digest to catch.
    if (now.size != pinned.size) {
      problem = "the " + pinned.label + " file " + pinned.path +
                " has changed since the job was made: " + std::to_string(now.size) + " bytes, the job pins " +
                std::to_string(pinned.size) + "; make the job again or restore the file";
      return false;
    }
    if (now.sha256 != pinned.sha256) {
      problem = "the " + pinned.label + " file " + pinned.path +
                " has changed since the job was made (its SHA-256 differs); make the job again or restore the file";
      return false;
    }
  }
  return true;
}

}  // namespace records
