// Checking a register file and turning its values into the controls Write All encodes, or into what
// those controls would send.
#include "configurator/register_file/register_input.h"

#include <cstdio>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <vector>

#include "configurator/register_file/whole_number.h"
#include "configurator/settings/feature_map.h"

namespace RegisterFile {
namespace {

using FeatureMap::FeatureRegister;
using nlohmann::json;

// Finds where and why a text is not JSON, by a parse that builds nothing and throws nothing.
class ParseProblem : public nlohmann::json_sax<json> {
 public:
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  // position counts the characters read, the one it stopped at included.
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& error) override {
    offset = position > 0 ? position - 1 : 0;
    // what() starts with the exception's id and the line and column: "[json.exception...] ... column 3: ".
    const std::string text = error.what();
    const std::size_t colon = text.find(": ");
    reason = colon == std::string::npos ? text : text.substr(colon + 2);
    return false;
  }

  std::size_t offset = 0;
  std::string reason = "not JSON";
};

std::string NotJson(const std::string& text) {
  ParseProblem problem;
  json::sax_parse(text, &problem);
  return "not valid JSON: " + problem.reason + " at offset " + std::to_string(problem.offset);
}

// Walks the text for the parser and tells how far it has read, so that a SAX event can be placed.
class CountingIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator(const char* at, const char* begin, std::size_t* consumed)
      : at_(at), begin_(begin), consumed_(consumed) {}
  reference operator*() const { return *at_; }
  CountingIterator& operator++() {
    ++at_;
    *consumed_ = static_cast<std::size_t>(at_ - begin_);
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const CountingIterator& other) const { return at_ == other.at_; }
  bool operator!=(const CountingIterator& other) const { return at_ != other.at_; }

 private:
  const char* at_;
  const char* begin_;
  std::size_t* consumed_;
};

// Stops at the first key that an object already has: a parse into a document would keep only the last
// one, so the file would say two things and be taken as one of them.
class DuplicateKeys : public nlohmann::json_sax<json> {
 public:
  explicit DuplicateKeys(const std::size_t& consumed) : consumed_(consumed) {}
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override {
    objects_.emplace_back();
    return true;
  }
  bool key(string_t& name) override {
    if (objects_.back().insert(name).second) return true;
    duplicate = name;
    end = consumed_;  // just past the key's closing quote
    return false;
  }
  bool end_object() override {
    objects_.pop_back();
    return true;
  }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

  std::optional<std::string> duplicate;
  std::size_t end = 0;

 private:
  const std::size_t& consumed_;
  std::vector<std::set<std::string>> objects_;
};

// The offset of the opening quote of the key whose closing quote is just before end.
std::size_t KeyStart(const std::string& text, std::size_t end) {
  for (std::size_t at = end >= 2 ? end - 2 : 0; at > 0; --at) {
    if (text[at] != '"') continue;
    std::size_t backslashes = 0;
    while (at > backslashes && text[at - 1 - backslashes] == '\\') ++backslashes;
    if (backslashes % 2 == 0) return at;
  }
  return 0;
}

// What makes a text that parses say two things: a NUL byte, which ends the parser's input so that
// whatever follows it is never read, and a key given twice in one object. Empty when neither.
std::string Ambiguity(const std::string& text) {
  if (const std::size_t nul = text.find('\0'); nul != std::string::npos)
    return "a NUL byte at offset " + std::to_string(nul) + "; nothing may follow the document";
  std::size_t consumed = 0;
  DuplicateKeys keys(consumed);
  const char* begin = text.data();
  json::sax_parse(CountingIterator(begin, begin, &consumed), CountingIterator(begin + text.size(), begin, &consumed),
                  &keys);
  if (!keys.duplicate) return {};
  return "the key \"" + *keys.duplicate + "\" is given twice in one object, the second time at offset " +
         std::to_string(KeyStart(text, keys.end));
}

// A whole number 0..255 given as a JSON number or as a text ("12", "0x1E").
std::optional<int> ByteOf(const json& value) {
  if (value.is_number()) {
    const double number = value.get<double>();
    // Range first: converting a double outside the int range (1e300) to int is undefined.
    if (!(number >= 0 && number <= 255) || number != static_cast<double>(static_cast<int>(number))) return std::nullopt;
    return static_cast<int>(number);
  }
  if (value.is_string()) {
    const std::optional<int> number = ReadWholeNumber(value.get_ref<const std::string&>());
    if (!number || *number < 0 || *number > 255) return std::nullopt;
    return number;
  }
  return std::nullopt;
}

// The text of a string value; empty for any other kind.
std::string TextOf(const json& value) { return value.is_string() ? value.get_ref<const std::string&>() : ""; }

// An integral number, else -1.
int WholeNumberOf(const json& value) {
  if (!value.is_number()) return -1;
  const double number = value.get<double>();
  if (!(number >= 0 && number <= 0xFF) || number != static_cast<double>(static_cast<int>(number))) return -1;
  return static_cast<int>(number);
}

const FeatureRegister* ById(const json& id) {
  const int number = id.is_number() ? WholeNumberOf(id) : ReadWholeNumber(TextOf(id)).value_or(-1);
  return number >= 0 && number <= 0xFF ? FeatureMap::Find(static_cast<FeatureId>(number)) : nullptr;
}

// The register an entry names by its "name" or "id"; with both, they must name the same one. Without
// one, why is appended to problem.
const FeatureRegister* Identify(const json& entry, std::string& problem) {
  const auto name = entry.find("name");
  const auto id = entry.find("id");
  const FeatureRegister* byName = name != entry.end() ? FeatureMap::FindByName(TextOf(*name)) : nullptr;
  const FeatureRegister* byId = id != entry.end() ? ById(*id) : nullptr;
  if (name != entry.end() && id != entry.end() && byName != byId) {
    problem += "\"id\" " + id->dump() + " and \"name\" " + name->dump() + " do not name the same register";
    return nullptr;
  }
  const FeatureRegister* reg = name != entry.end() ? byName : byId;
  if (!reg) problem += "no known register by that \"name\" or \"id\"";
  return reg;
}

// A register without a value: its controls hold nothing to send where they can (bit sets cannot).
void HoldNothing(const FeatureRegister& reg, dialogs::Controls& panel) {
  if (reg.kind == FeatureMap::FeatureKind::Number) panel.SetText(reg.fieldId, "");
  if (reg.kind == FeatureMap::FeatureKind::Font) panel.SetListSelection(reg.fieldId, -1);
}

std::string Hex(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

// Why Write All sends nothing for a value that its controls hold.
std::string NotSentReason(const FeatureRegister& reg, int value) {
  if (reg.kind == FeatureMap::FeatureKind::Font)
    return Hex(value) + " is not one of the ten font codes of the window's lists";
  return std::to_string(value) + " is outside " + std::to_string(reg.low) + ".." + std::to_string(reg.high) +
         ", which the window does not write";
}

// Both forms of LoadWriteRequest; without a panel, the feature map tells what its controls would send.
bool Load(const std::string& text, dialogs::Controls* panel, WriteRequest& request, Accept accept) {
  std::vector<std::string>& problems = request.problems;
  // No exceptions: a text that is not JSON comes back discarded.
  const json document = json::parse(text, nullptr, false);
  if (document.is_discarded()) {
    problems.push_back(NotJson(text));
    return false;
  }
  if (const std::string ambiguity = Ambiguity(text); !ambiguity.empty()) {
    problems.push_back(ambiguity);
    return false;
  }
  const json* entries = document.is_array() ? &document : nullptr;
  if (document.is_object())
    if (const auto registers = document.find("registers"); registers != document.end() && registers->is_array())
      entries = &*registers;
  if (!entries) {
    problems.push_back("expected an object with a \"registers\" array, as kv5300 config read --json prints");
    return false;
  }
  std::set<FeatureId> seen;
  for (std::size_t i = 0; i < entries->size(); ++i) {
    const std::string where = "register entry " + std::to_string(i + 1);
    const json& entry = (*entries)[i];
    if (!entry.is_object()) {
      problems.push_back(where + ": not an object");
      continue;
    }
    std::string unknown = where + ": ";
    const FeatureRegister* reg = Identify(entry, unknown);
    if (!reg) {
      problems.push_back(unknown);
      continue;
    }
    const std::string named = where + " (" + reg->name + ")";
    if (!seen.insert(reg->id).second) {
      problems.push_back(named + ": given twice");
      continue;
    }
    const auto raw = entry.find("value");
    if (raw == entry.end() || raw->is_null()) {  // empty in the window, or a register Read All could not read
      if (panel) HoldNothing(*reg, *panel);
      continue;
    }
    const std::optional<int> value = ByteOf(*raw);
    if (!value) {
      problems.push_back(named + ": \"value\" must be a whole number 0..255");
      continue;
    }
    const auto byte = static_cast<std::uint8_t>(*value);
    std::optional<std::uint8_t> sent;
    if (panel) {
      FeatureMap::Show(*reg, FeatureMap::ShownFromFile(*reg, byte), *panel);
      sent = FeatureMap::Encode(*reg, *panel);
    } else
      sent = FeatureMap::EncodeFileValue(*reg, byte);
    if (accept == Accept::OnlyShown && sent != byte) {
      problems.push_back(named + ": " + Hex(*value) + " is not a value the window can show");
      continue;
    }
    request.given[reg->id] = byte;
    if (sent) {
      request.chosen.insert(reg->id);
      request.sent[reg->id] = *sent;
    } else
      request.skipped[reg->id] = NotSentReason(*reg, *value);
  }
  return problems.empty();
}

}  // namespace

bool LoadWriteRequest(const std::string& text, dialogs::Controls& panel, WriteRequest& request, Accept accept) {
  return Load(text, &panel, request, accept);
}

bool LoadWriteRequest(const std::string& text, WriteRequest& request, Accept accept) {
  return Load(text, nullptr, request, accept);
}

}  // namespace RegisterFile
