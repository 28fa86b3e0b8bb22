// The settings operations over the link, the command frames and the feature map.
#include "configurator/settings/settings_operations.h"

#include <array>
#include <cstdint>

#include "configurator/link/printer_link.h"
#include "configurator/settings/access_codes.h"
#include "configurator/settings/control_ids.h"
#include "configurator/settings/number_text.h"
#include "configurator/settings/printer_commands.h"
#include "dialogs/message_box.h"
#include "platform/clock.h"

namespace SettingsOperations {
namespace {

using FeatureMap::FeatureRegister;

// Write All sends SetupRevision last, after everything it describes.
constexpr std::array<FeatureId, 12> WriteOrder{0x4C, 0x55, 0x56, 0x58, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x57};

// Holds the link for one operation: opens it, showing the operation's box when that fails, and
// closes it when the operation returns, on every path. The boxes an operation shows run a message
// loop, so a second operation can start while one holds the link: it is refused as a link that
// cannot be opened, and leaves the first one's link alone.
class LinkHold {
 public:
  LinkHold() {
    if (!held_) opened_ = PrinterLink::Open() == 0;
    if (!opened_) {
      dialogs::ShowWindowBox("error opening printer", WindowCaption);
      return;
    }
    held_ = true;
  }
  ~LinkHold() {
    if (!opened_) return;
    PrinterLink::Close();
    held_ = false;
  }
  LinkHold(const LinkHold&) = delete;
  LinkHold& operator=(const LinkHold&) = delete;

  bool Opened() const { return opened_; }

 private:
  static inline bool held_ = false;
  bool opened_ = false;
};

void StartProgress(dialogs::Controls& controls) {
  controls.SetProgressRange(ControlIds::ProgressBar, ProgressLow, ProgressHigh);
  controls.SetProgressStep(ControlIds::ProgressBar, ProgressStep);
  controls.SetProgressPosition(ControlIds::ProgressBar, ProgressLow);
}

int Query(const FeatureRegister& reg, std::string& text) {
  return FeatureMap::UsesDecimalReply(reg) ? PrinterCommands::QueryFeatureDecimal(reg.id, text)
                                           : PrinterCommands::QueryFeatureHex(reg.id, text);
}

// The Feature ID field as Get and Set read it: not empty and 48..111.
bool ReadFeatureId(const dialogs::Controls& controls, FeatureId& id) {
  const std::string text = controls.Text(ControlIds::FeatureIdEdit);
  const int number = text.empty() ? -1 : NumberText::ReadDecimal(text);
  if (number < 0x30 || number > 0x6F) {
    dialogs::ShowAppBox(RangeMessage);
    return false;
  }
  id = static_cast<FeatureId>(number);
  return true;
}

int SendAccessCode(const char* key) {
  // The code is checked before the link is opened: a code that cannot be sent needs no printer.
  std::string code, problem;
  if (AccessCodes::Load(key, code, problem) != AccessCodes::LoadResult::Loaded) {
    dialogs::ShowAppBox(problem);
    return Failed;
  }
  const LinkHold link;
  const int sent = link.Opened()
                       ? PrinterCommands::SetFeature(PrinterCommands::AccessCommand,
                                                     static_cast<std::int16_t>(PrinterCommands::AccessCodeLength),
                                                     reinterpret_cast<const std::uint8_t*>(code.data()))
                       : -1;
  AccessCodes::Wipe(code);
  return sent == 0 ? Done : Failed;
}

}  // namespace

int ReadAll(dialogs::Controls& controls, const RegisterReport& report) {
  const LinkHold link;
  if (!link.Opened()) return Failed;
  StartProgress(controls);
  int result = Done;
  bool first = true;
  for (const FeatureRegister& reg : FeatureMap::Registers()) {
    std::string text;
    const int status = Query(reg, text);
    if (report) report(reg, status, text);
    if (status != 0 && first) {
      dialogs::ShowWindowBox("fatal write error", WindowCaption);
      return Failed;
    }
    first = false;
    // A failed query has shown its messages; its controls keep what they held.
    if (status == 0) {
      FeatureMap::Decode(reg, text, controls);
    } else {
      result = Failed;
    }
    controls.StepProgress(ControlIds::ProgressBar);
  }
  return result;
}

int WriteAll(dialogs::Controls& controls, const RegisterFilter& filter, const WriteReport& report) {
  const LinkHold link;
  if (!link.Opened()) return Failed;
  StartProgress(controls);
  int result = Done;
  bool first = true;
  for (FeatureId id : WriteOrder) {
    const FeatureRegister& reg = *FeatureMap::Find(id);
    const std::optional<std::uint8_t> value = (!filter || filter(reg)) ? FeatureMap::Encode(reg, controls)
                                                                       : std::nullopt;
    if (value) {
      const int status = PrinterCommands::SetFeature(id, 1, &*value);
      if (report) report(reg, *value, status);
      if (status != 0 && first) {
        dialogs::ShowWindowBox("fatal write error", WindowCaption);
        return Failed;
      }
      if (status != 0) result = Failed;
    }
    first = false;
    controls.StepProgress(ControlIds::ProgressBar);
  }
  return result;
}

int GetValue(dialogs::Controls& controls) {
  FeatureId id = 0;
  if (!ReadFeatureId(controls, id)) return Rejected;
  const LinkHold link;
  if (!link.Opened()) return Failed;
  std::string text;
  if (PrinterCommands::QueryFeatureHex(id, text) != 0) {
    dialogs::ShowAppBox("fatal error");
    return Failed;
  }
  controls.SetText(ControlIds::ValueEdit, text);
  return Done;
}

int SetValue(dialogs::Controls& controls) {
  const LinkHold link;
  if (!link.Opened()) return Failed;
  FeatureId id = 0;
  if (!ReadFeatureId(controls, id)) return Rejected;
  const auto data = static_cast<std::uint8_t>(NumberText::ReadDecimal(controls.Text(ControlIds::ValueEdit)) & 0xFF);
  if (PrinterCommands::SetFeature(id, 1, &data) != 0) {
    dialogs::ShowAppBox("fatal error");
    return Failed;
  }
  return Done;
}

int StatusTestPrint(std::string* statusText) {
  const LinkHold link;
  if (!link.Opened()) return Failed;
  const std::uint32_t timeout = PrinterCommands::WriteTimeoutMs;
  if (PortChannel::Write(PrinterCommands::TestText.data(), PrinterCommands::TestText.size(), timeout) != 0) {
    dialogs::ShowAppBox("fatal write error");
    return Failed;
  }
  const std::uint8_t enq = PrinterCommands::Enq;
  if (PortChannel::Write(&enq, 1, timeout) != 0) {
    dialogs::ShowAppBox("write error");
    return Failed;
  }
  platform::SleepMs(PrinterCommands::ReplyPauseMs);
  std::uint8_t reply[PrinterCommands::StatusReplyCapacity] = {};
  std::int32_t received = 0;
  if (PortChannel::Read(reply, sizeof reply, 1, received, PrinterCommands::ReplyTimeoutMs) != 0 || received < 1) {
    dialogs::ShowAppBox("read error");
    return Failed;
  }
  // A longer reply ending in ETX counts by its first byte, as a byte reply does.
  const std::string text = PrinterCommands::RenderStatus(reply[0]);
  if (statusText) *statusText = text;
  dialogs::ShowWindowBox(text, StatusCaption);
  return Done;
}

int Unlock() { return SendAccessCode(AccessCodes::UnlockKey); }

int Lock() { return SendAccessCode(AccessCodes::LockKey); }

}  // namespace SettingsOperations
