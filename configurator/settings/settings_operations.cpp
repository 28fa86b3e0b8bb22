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
constexpr std::array<FeatureId, 12> WriteOrder{0x4C, 0x55, 0x56, 0x58, 0x60, 0x61,
                                               0x62, 0x63, 0x64, 0x65, 0x66, 0x57};

bool OpenLink() {
  if (PrinterLink::Open() == 0) return true;
  dialogs::ShowWindowBox("error opening printer", WindowCaption);
  return false;
}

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
  if (!OpenLink()) {
    AccessCodes::Wipe(code);
    return Failed;
  }
  const int sent = PrinterCommands::SetFeature(PrinterCommands::AccessCommand,
                                               static_cast<std::int16_t>(PrinterCommands::AccessCodeLength),
                                               reinterpret_cast<const std::uint8_t*>(code.data()));
  AccessCodes::Wipe(code);
  PrinterLink::Close();
  return sent == 0 ? Done : Failed;
}

}  // namespace

int ReadAll(dialogs::Controls& controls, const RegisterReport& report) {
  if (!OpenLink()) return Failed;
  StartProgress(controls);
  int result = Done;
  bool first = true;
  for (const FeatureRegister& reg : FeatureMap::Registers()) {
    std::string text;
    const int status = Query(reg, text);
    if (report) report(reg, status, text);
    if (status != 0 && first) {
      dialogs::ShowWindowBox("fatal write error", WindowCaption);
      PrinterLink::Close();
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
  PrinterLink::Close();
  return result;
}

int WriteAll(dialogs::Controls& controls, const RegisterFilter& filter, const WriteReport& report) {
  if (!OpenLink()) return Failed;
  StartProgress(controls);
  int result = Done;
  bool first = true;
  for (FeatureId id : WriteOrder) {
    const FeatureRegister& reg = *FeatureMap::Find(id);
    const std::optional<std::uint8_t> value =
        (!filter || filter(reg)) ? FeatureMap::Encode(reg, controls) : std::nullopt;
    if (value) {
      const int status = PrinterCommands::SetFeature(id, 1, &*value);
      if (report) report(reg, *value, status);
      if (status != 0 && first) {
        dialogs::ShowWindowBox("fatal write error", WindowCaption);
        PrinterLink::Close();
        return Failed;
      }
      if (status != 0) result = Failed;
    }
    first = false;
    controls.StepProgress(ControlIds::ProgressBar);
  }
  PrinterLink::Close();
  return result;
}

int GetValue(dialogs::Controls& controls) {
  FeatureId id = 0;
  if (!ReadFeatureId(controls, id)) return Rejected;
  if (!OpenLink()) return Failed;
  std::string text;
  if (PrinterCommands::QueryFeatureHex(id, text) != 0) {
    dialogs::ShowAppBox("fatal error");
    PrinterLink::Close();
    return Failed;
  }
  controls.SetText(ControlIds::ValueEdit, text);
  PrinterLink::Close();
  return Done;
}

int SetValue(dialogs::Controls& controls) {
  if (!OpenLink()) return Failed;
  FeatureId id = 0;
  if (!ReadFeatureId(controls, id)) {
    PrinterLink::Close();
    return Rejected;
  }
  const auto data = static_cast<std::uint8_t>(NumberText::ReadDecimal(controls.Text(ControlIds::ValueEdit)) & 0xFF);
  int result = Done;
  if (PrinterCommands::SetFeature(id, 1, &data) != 0) {
    dialogs::ShowAppBox("fatal error");
    result = Failed;
  }
  PrinterLink::Close();
  return result;
}

int StatusTestPrint(std::string* statusText) {
  if (!OpenLink()) return Failed;
  const std::uint32_t timeout = PrinterCommands::WriteTimeoutMs;
  if (PortChannel::Write(PrinterCommands::TestText.data(), PrinterCommands::TestText.size(), timeout) != 0) {
    dialogs::ShowAppBox("fatal write error");
    PrinterLink::Close();
    return Failed;
  }
  const std::uint8_t enq = PrinterCommands::Enq;
  if (PortChannel::Write(&enq, 1, timeout) != 0) {
    dialogs::ShowAppBox("write error");
    PrinterLink::Close();
    return Failed;
  }
  platform::SleepMs(PrinterCommands::ReplyPauseMs);
  std::uint8_t reply[PrinterCommands::StatusReplyCapacity] = {};
  std::int32_t received = 0;
  if (PortChannel::Read(reply, sizeof reply, 1, received, PrinterCommands::ReplyTimeoutMs) != 0 || received < 1) {
    dialogs::ShowAppBox("read error");
    PrinterLink::Close();
    return Failed;
  }
  // A longer reply ending in ETX counts by its first byte, as a byte reply does.
  const std::string text = PrinterCommands::RenderStatus(reply[0]);
  if (statusText) *statusText = text;
  dialogs::ShowWindowBox(text, StatusCaption);
  PrinterLink::Close();
  return Done;
}

int Unlock() { return SendAccessCode(AccessCodes::UnlockKey); }

int Lock() { return SendAccessCode(AccessCodes::LockKey); }

}  // namespace SettingsOperations
