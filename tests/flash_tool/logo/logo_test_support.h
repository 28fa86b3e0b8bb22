// Helpers for the logo tests: a scratch folder, whole-file reads and writes, logo byte patterns, and
// an Intel HEX reader of our own that checks every record it reads.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/support/portable_test_system.h"

namespace logo_test {

using Bytes = std::vector<std::uint8_t>;

class TempDir {
 public:
  TempDir() : path_(testing_support::MakeTempFolder("kv5300-logo")) {}
  ~TempDir() { std::filesystem::remove_all(path_); }
  // The folder with a trailing '/', or a file in it.
  std::string Path(const std::string& name = "") const { return path_ + "/" + name; }
  void Clear() const {
    for (const auto& entry : std::filesystem::directory_iterator(path_)) std::filesystem::remove_all(entry.path());
  }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) names.insert(entry.path().filename().string());
    return names;
  }

 private:
  std::string path_;
};

inline void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string ReadText(const std::string& path) {
  const Bytes bytes = ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// `length` printable bytes without ESC, so a test places every command itself.
inline Bytes Filler(std::size_t length) {
  Bytes bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>('a' + i % 26);
  return bytes;
}

// `base` with `patch` copied in at `offset` (negative: from the end).
inline Bytes With(Bytes base, long offset, const Bytes& patch) {
  const std::size_t at = offset >= 0 ? static_cast<std::size_t>(offset)
                                     : base.size() - static_cast<std::size_t>(-offset);
  std::copy(patch.begin(), patch.end(), base.begin() + static_cast<long>(at));
  return base;
}

struct HexRecord {
  int type = 0;
  std::uint32_t address = 0;
  Bytes data;
  std::string text;  // the line without its CR LF
};

struct HexFile {
  bool valid = false;
  std::string problem;
  std::vector<HexRecord> records;
};

inline int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;  // lower case is not what the writer produces
}

// Reads Intel HEX text: every line ends in CR LF, digits are upper case, counts and checksums agree.
inline HexFile ParseHex(const std::string& text) {
  HexFile file;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      file.problem = "line without CR LF at offset " + std::to_string(at);
      return file;
    }
    const std::string line = text.substr(at, end - at);
    at = end + 2;
    if (line.size() < 11 || line[0] != ':' || line.size() % 2 == 0 || line.find_first_of("\r\n") != std::string::npos) {
      file.problem = "malformed line " + line;
      return file;
    }
    Bytes fields;
    for (std::size_t i = 1; i + 1 < line.size(); i += 2) {
      const int high = HexValue(line[i]), low = HexValue(line[i + 1]);
      if (high < 0 || low < 0) {
        file.problem = "bad digit in " + line;
        return file;
      }
      fields.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    unsigned sum = 0;
    for (std::uint8_t b : fields) sum += b;
    if (fields[0] + 5u != fields.size() || (sum & 0xFF) != 0) {
      file.problem = "count or checksum wrong in " + line;
      return file;
    }
    HexRecord record;
    record.address = static_cast<std::uint32_t>(fields[1] << 8 | fields[2]);
    record.type = fields[3];
    record.data.assign(fields.begin() + 4, fields.end() - 1);
    record.text = line;
    file.records.push_back(record);
  }
  file.valid = true;
  return file;
}

// The data bytes of the records in order, provided they run without gaps from 0x8000.
inline bool ContiguousImage(const HexFile& file, Bytes& image) {
  image.clear();
  for (const HexRecord& record : file.records) {
    if (record.type != 0) continue;
    if (record.address != 0x8000 + image.size()) return false;
    image.insert(image.end(), record.data.begin(), record.data.end());
  }
  return true;
}

}  // namespace logo_test
