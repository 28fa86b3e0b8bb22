// Text and JSON lines of kv5300 config apply.
#include "cli/config/apply_events.h"

namespace config_cli {
namespace {

using nlohmann::json;

// A missing key or a value that is not a string gives an empty string, so an event parsed from a
// child's output can lack fields without an exception.
std::string Text(const json& o, const char* key) {
  const auto found = o.find(key);
  return found != o.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// A register's value as the event gives it, in the form read shows it.
std::string ValueOf(const json& o, const char* key) {
  const FeatureMap::FeatureRegister* reg = nullptr;
  // The event carries only the register's name, so its kind, which decides the number format, is
  // looked up here.
  for (const FeatureMap::FeatureRegister& r : FeatureMap::Registers())
    if (Text(o, "name") == r.name) reg = &r;
  const auto found = o.find(key);
  // Only a JSON unsigned number passes: a negative or a signed int put into an event would show as
  // "?", as does an unknown name.
  if (!reg || found == o.end() || !found->is_number_unsigned()) return "?";
  return ValueText(*reg, found->get<unsigned>());
}

std::string Named(const json& o) { return Text(o, "name") + " " + Text(o, "id"); }

std::string Change(const json& o) { return Named(o) + ": " + ValueOf(o, "from") + " -> " + ValueOf(o, "to"); }

}  // namespace

std::string ValueText(const FeatureMap::FeatureRegister& reg, unsigned value) {
  if (reg.kind == FeatureMap::FeatureKind::Number) return std::to_string(value);
  // At least two digits: 5 gives "0x05", 26 gives "0x1A".
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", value);
  return text;
}

json RegisterChange(const FeatureMap::FeatureRegister& reg, unsigned from, unsigned to) {
  char id[8];
  std::snprintf(id, sizeof id, "0x%02X", reg.id);
  // The id goes in as text because Named reads strings only; from and to stay unsigned because
  // ValueOf requires it.
  return {{"name", reg.name}, {"id", id}, {"from", from}, {"to", to}};
}

std::string ApplyEventText(const json& event) {
  const std::string kind = Text(event, "event");
  const std::string detail = Text(event, "detail");
  const std::string because = detail.empty() ? std::string() : ": " + detail;
  if (kind == "unlock" || kind == "lock") {
    const auto sent = event.find("sent");
    // A missing or non-boolean "sent" counts as not sent.
    const bool ok = sent != event.end() && sent->is_boolean() && sent->get<bool>();
    return ok ? "sent the " + kind + " command" : "the " + kind + " command was not sent" + because;
  }
  if (kind == "read") {
    const auto differ = event.find("differ");
    const long long n = differ != event.end() && differ->is_number_integer() ? differ->get<long long>() : 0;
    return "read the printer: " + std::to_string(n) + (n == 1 ? " register differs" : " registers differ") +
           " from the file";
  }
  if (kind == "would write") return "would change " + Change(event);
  if (kind == "write") {
    const std::string result = Text(event, "result");
    if (result == "confirmed") return "changed " + Change(event);
    if (result == "not taken")
      return "not taken: " + Named(event) + " holds " + ValueOf(event, "held") + ", not " + ValueOf(event, "to");
    if (result == "not confirmed") return "sent " + Change(event) + ", but it could not be read back" + because;
    // Any other result, even a missing one, ends up here.
    return "not written: " + Change(event) + because;
  }
  if (kind == "left") return "left " + Named(event) + " as the printer has it" + because;
  if (kind == "done" || kind == "failure") return Text(event, "text") + (detail.empty() ? "" : " (" + detail + ")");
  // "start" and unknown kinds come here; Emit and the fleet print no line for an empty text.
  return {};
}

// The event is taken by value, so port and unit are added to this copy only.
void ApplyEvents::Emit(json event) {
  event["port"] = port_;
  if (unit_ > 0) event["unit"] = unit_;
  if (json_) {
    // With the default handler dump throws on bytes that are not UTF-8, which a port or detail may
    // hold; replace writes U+FFFD instead.
    const std::string line = event.dump(-1, ' ', false, json::error_handler_t::replace);
    std::fprintf(stdout, "%s\n", line.c_str());
  } else if (const std::string text = ApplyEventText(event); !text.empty()) {
    std::fprintf(stdout, "%s%s\n", unit_ > 0 ? (port_ + ": ").c_str() : "", text.c_str());
  }
  // On a pipe stdout is block-buffered; without the flush, a fleet following this run would get
  // its lines late.
  std::fflush(stdout);
}

}  // namespace config_cli
