// The settings operations as adapters over the typed printer operations and the feature map.
#include "configurator/settings/settings_operations.h"

#include <array>
#include <cstdint>

#include "configurator/settings/access_codes.h"
#include "configurator/settings/control_ids.h"
#include "configurator/settings/number_text.h"
#include "configurator/settings/printer_commands.h"
#include "configurator/settings/printer_config.h"
#include "dialogs/message_box.h"

namespace SettingsOperations {
namespace {

using FeatureMap::FeatureRegister;
using PrinterConfig::Printer;

// The printer of one operation, whose lower layers' messages show as boxes as they come: opened here,
// showing the operation's box when that fails (also when another operation, started from a box's
// message loop, holds the link), and closed when the operation returns, on every path.
class OperationPrinter {
 public:
  OperationPrinter() : printer_({}, PrinterConfig::ShowAsBox) {
    if (!printer_.Open().Ok()) dialogs::ShowWindowBox(OpenFailedMessage, WindowCaption);
  }
  bool Opened() const { return printer_.IsOpen(); }
  Printer* operator->() { return &printer_; }

 private:
  Printer printer_;
};

void StartProgress(dialogs::Controls& controls) {
  controls.SetProgressRange(ControlIds::ProgressBar, ProgressLow, ProgressHigh);
  controls.SetProgressStep(ControlIds::ProgressBar, ProgressStep);
  controls.SetProgressPosition(ControlIds::ProgressBar, ProgressLow);
}

// The register's value as the reply text its controls decode: decimal for the number registers.
std::string ReplyText(const FeatureRegister& reg, std::uint8_t value) {
  return FeatureMap::UsesDecimalReply(reg) ? PrinterCommands::RenderByteReplyDecimal(&value, 1)
                                           : PrinterCommands::RenderByteReplyHex(&value, 1);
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
  PrinterConfig::Outcome<std::string> code = PrinterConfig::LoadAccessCode(key);
  if (!code.Ok()) {
    dialogs::ShowAppBox(code.error.detail);
    return Failed;
  }
  OperationPrinter printer;
  const bool sent = printer.Opened() && printer->SendAccessCode(*code.value).Ok();
  AccessCodes::Wipe(*code.value);
  return sent ? Done : Failed;
}

}  // namespace

int ReadAll(dialogs::Controls& controls) {
  OperationPrinter printer;
  if (!printer.Opened()) return Failed;
  StartProgress(controls);
  int result = Done;
  const auto readings = printer->ReadAll([&](const PrinterConfig::Reading& reading) {
    // A failed query has shown its messages; its controls keep what they held.
    if (reading.value.Ok())
      FeatureMap::Decode(*reading.reg, ReplyText(*reading.reg, *reading.value.value), controls);
    else
      result = Failed;
    controls.StepProgress(ControlIds::ProgressBar);
  });
  if (!readings.Ok()) {
    dialogs::ShowWindowBox(FatalWriteMessage, WindowCaption);
    return Failed;
  }
  return result;
}

int WriteAll(dialogs::Controls& controls) {
  OperationPrinter printer;
  if (!printer.Opened()) return Failed;
  StartProgress(controls);
  int result = Done;
  bool first = true;
  for (FeatureId id : WriteOrder) {
    const FeatureRegister& reg = *FeatureMap::Find(id);
    if (const std::optional<std::uint8_t> value = FeatureMap::Encode(reg, controls)) {
      // Only the first register's frame decides whether Write All goes on.
      const bool sent = printer->SetRegister(id, *value).Ok();
      if (!sent && first) {
        dialogs::ShowWindowBox(FatalWriteMessage, WindowCaption);
        return Failed;
      }
      if (!sent) result = Failed;
    }
    first = false;
    controls.StepProgress(ControlIds::ProgressBar);
  }
  return result;
}

int GetValue(dialogs::Controls& controls) {
  FeatureId id = 0;
  if (!ReadFeatureId(controls, id)) return Rejected;
  OperationPrinter printer;
  if (!printer.Opened()) return Failed;
  const PrinterConfig::Outcome<PrinterCommands::QueryReply> reply = printer->Query(id);
  if (!reply.Ok()) {
    dialogs::ShowAppBox(FatalMessage);
    return Failed;
  }
  std::string text;
  if (reply.value->form == PrinterCommands::ReplyForm::Text) text = reply.value->text;
  if (reply.value->form == PrinterCommands::ReplyForm::Byte)
    text = PrinterCommands::RenderByteReplyHex(&reply.value->byte, 1);
  controls.SetText(ControlIds::ValueEdit, text);
  return Done;
}

int SetValue(dialogs::Controls& controls) {
  OperationPrinter printer;
  if (!printer.Opened()) return Failed;
  FeatureId id = 0;
  if (!ReadFeatureId(controls, id)) return Rejected;
  const auto data = static_cast<std::uint8_t>(NumberText::ReadDecimal(controls.Text(ControlIds::ValueEdit)) & 0xFF);
  if (!printer->SetRegister(id, data).Ok()) {
    dialogs::ShowAppBox(FatalMessage);
    return Failed;
  }
  return Done;
}

int StatusTestPrint(std::string* statusText) {
  OperationPrinter printer;
  if (!printer.Opened()) return Failed;
  const PrinterConfig::Outcome<std::uint8_t> status = printer->StatusTestPrint();
  if (!status.Ok()) {
    switch (status.error.status) {
      case PrinterConfig::FrameNotWritten: dialogs::ShowAppBox(FatalWriteMessage); break;
      case PrinterConfig::EnqNotWritten: dialogs::ShowAppBox("write error"); break;
      default: dialogs::ShowAppBox("read error"); break;
    }
    return Failed;
  }
  const std::string text = PrinterCommands::RenderStatus(*status.value);
  if (statusText) *statusText = text;
  dialogs::ShowWindowBox(text, StatusCaption);
  return Done;
}

int Unlock() { return SendAccessCode(AccessCodes::UnlockKey); }

int Lock() { return SendAccessCode(AccessCodes::LockKey); }

}  // namespace SettingsOperations
