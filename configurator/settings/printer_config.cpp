// The typed printer operations over the link, the port channel and the command frames.
#include "configurator/settings/printer_config.h"

#include "configurator/link/printer_link.h"
#include "configurator/settings/access_codes.h"
#include "platform/clock.h"

namespace PrinterConfig {
namespace {

// The link is process-wide: while one Printer holds it, another that opens is refused.
bool linkHeld = false;

}  // namespace

// Collects the boxes that the layers below show while an operation runs, and hands each to the sink
// as it comes. The sink runs with the form that was installed before, so that a box it shows (and the
// message loop such a box runs) is the caller's own.
class Printer::Capture : public dialogs::MessageBoxes {
 public:
  explicit Capture(const MessageSink& sink) : sink_(sink), previous_(dialogs::InstalledMessageBoxes()) {
    dialogs::InstallMessageBoxes(this);
  }
  ~Capture() override { dialogs::InstallMessageBoxes(previous_); }
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  void Show(dialogs::BoxKind kind, const std::string& text, const std::string& caption,
            dialogs::BoxIcon icon) override {
    const Message message{kind, text, caption, icon};
    messages.push_back(message);
    if (!sink_) return;
    dialogs::InstallMessageBoxes(previous_);
    sink_(message);
    dialogs::InstallMessageBoxes(this);
  }

  std::vector<Message> messages;

 private:
  const MessageSink& sink_;
  dialogs::MessageBoxes* previous_;
};

void ShowAsBox(const Message& message) {
  if (message.kind == dialogs::BoxKind::Application)
    dialogs::ShowAppBox(message.text, message.icon);
  else
    dialogs::ShowWindowBox(message.text, message.caption, message.icon);
}

Printer::Printer(Target target, MessageSink sink) : target_(std::move(target)), sink_(std::move(sink)) {}

Printer::~Printer() { Close(); }

Error Printer::Failure(int status, Capture& capture) const {
  Error error;
  error.status = status;
  error.messages = std::move(capture.messages);
  capture.messages.clear();
  return error;
}

Status Printer::Open() {
  Capture capture(sink_);
  if (open_) return Status::Of({});
  if (linkHeld) return Status::Failed(Failure(LinkHeld, capture));
  if (!target_.port.empty()) PrinterLink::UsePort(target_.port);
  if (target_.usbOnly) PrinterLink::UseUsbOnly(true);
  if (PrinterLink::Open() != 0) {
    Error error = Failure(LinkFailed, capture);
    const PrinterLink::OpenFailure& failure = PrinterLink::LastOpenFailure();
    error.detail = failure.detail;
    error.systemError = failure.error;
    if (!target_.port.empty()) PrinterLink::UsePort("");
    if (target_.usbOnly) PrinterLink::UseUsbOnly(false);
    return Status::Failed(std::move(error));
  }
  linkHeld = true;
  open_ = true;
  owedReplies_ = 0;
  gaveUpWaiting_ = false;
  return Status::Of({});
}

void Printer::Close() {
  if (!open_) return;
  Capture capture(sink_);
  // A reply still owed is let come before the port is given back, so that the next program to open
  // it does not take it for the reply to its own first query.
  if (owedReplies_ > 0 && !gaveUpWaiting_)
    PortChannel::DiscardInput(PortChannel::LateReplyQuietMs, PortChannel::LateReplyLimitMs, owedReplies_);
  owedReplies_ = 0;
  PrinterLink::Close();
  if (!target_.port.empty()) PrinterLink::UsePort("");
  if (target_.usbOnly) PrinterLink::UseUsbOnly(false);
  open_ = false;
  linkHeld = false;
}

Outcome<PrinterCommands::QueryReply> Printer::QueryOnce(FeatureId id, Capture& capture) {
  using Result = Outcome<PrinterCommands::QueryReply>;
  if (!open_) return Result::Failed(Failure(NotOpen, capture));
  PrinterCommands::QueryReply reply;
  switch (PrinterCommands::QueryFeature(id, reply)) {
    case 0: return Result::Of(std::move(reply));
    case PrinterCommands::QueryNotWritten: return Result::Failed(Failure(FrameNotWritten, capture));
    default:
      // The printer may still answer; until it has, a reply cannot be told from that one.
      ++owedReplies_;
      return Result::Failed(Failure(NoReply, capture));
  }
}

Outcome<PrinterCommands::QueryReply> Printer::Query(FeatureId id) {
  Capture capture(sink_);
  return QueryOnce(id, capture);
}

Outcome<std::uint8_t> Printer::ReadRegister(FeatureId id) {
  Capture capture(sink_);
  if (PrinterCommands::ReplyFormOf(id) != PrinterCommands::ReplyForm::Byte)
    return Outcome<std::uint8_t>::Failed(Failure(NoByteReply, capture));
  const Outcome<PrinterCommands::QueryReply> reply = QueryOnce(id, capture);
  if (!reply.Ok()) return Outcome<std::uint8_t>::Failed(reply.error);
  return Outcome<std::uint8_t>::Of(reply.value->byte);
}

Outcome<std::vector<Reading>> Printer::ReadAll(const ReadingObserver& observer) {
  std::vector<Reading> readings;
  for (const FeatureMap::FeatureRegister& reg : FeatureMap::Registers()) {
    Reading reading{&reg, ReadRegister(reg.id)};
    // A printer that does not answer the first register is not read further.
    if (readings.empty() && !reading.value.Ok()) return Outcome<std::vector<Reading>>::Failed(reading.value.error);
    readings.push_back(std::move(reading));
    if (observer) observer(readings.back());
  }
  return Outcome<std::vector<Reading>>::Of(std::move(readings));
}

Status Printer::SetRegister(FeatureId id, std::uint8_t value) {
  Capture capture(sink_);
  if (!open_) return Status::Failed(Failure(NotOpen, capture));
  if (PrinterCommands::SetFeature(id, 1, &value) != 0) return Status::Failed(Failure(FrameNotWritten, capture));
  return Status::Of({});
}

std::vector<WriteResult> Printer::Write(std::span<const RegisterValue> values, const WriteObserver& observer) {
  std::vector<WriteResult> results;
  for (const RegisterValue& asked : values) {
    results.push_back({asked, SetRegister(asked.id, asked.value)});
    if (observer && !observer(results.back())) break;
  }
  return results;
}

std::vector<Confirmation> Printer::Confirm(std::span<const RegisterValue> expected) {
  std::vector<Confirmation> confirmations;
  for (const RegisterValue& asked : expected) {
    Capture capture(sink_);
    Confirmation& confirmation = confirmations.emplace_back();
    confirmation.asked = asked;
    if (!open_) {
      confirmation.error = Failure(NotOpen, capture);
      continue;
    }
    if (PrinterCommands::ReplyFormOf(asked.id) != PrinterCommands::ReplyForm::Byte) {
      confirmation.error = Failure(NoByteReply, capture);
      continue;
    }
    // Whatever came before this query is not its reply. A reply still owed is waited for (once: a
    // printer that has not sent it by then may never), so that it cannot arrive during this query.
    const bool wait = owedReplies_ > 0 && !gaveUpWaiting_;
    const std::uint32_t dropped = PortChannel::DiscardInput(wait ? PortChannel::LateReplyQuietMs : 0,
                                                            wait ? PortChannel::LateReplyLimitMs : 0, owedReplies_);
    owedReplies_ -= std::min(dropped, owedReplies_);
    if (owedReplies_ == 0) gaveUpWaiting_ = false;
    if (owedReplies_ > 0) {
      gaveUpWaiting_ = true;
      confirmation.error = Failure(ReplyNotItsOwn, capture);
      confirmation.error.detail = "a reply to an earlier query did not come and may still come";
      continue;
    }
    const Outcome<PrinterCommands::QueryReply> reply = QueryOnce(asked.id, capture);
    if (!reply.Ok()) {
      confirmation.error = reply.error;
      continue;
    }
    confirmation.held = reply.value->byte;
    confirmation.verdict = *confirmation.held == asked.value ? Verdict::Confirmed : Verdict::Differs;
  }
  return confirmations;
}

std::vector<WriteAndConfirmResult> Printer::WriteAndConfirm(std::span<const RegisterValue> values) {
  std::vector<WriteAndConfirmResult> results;
  std::vector<RegisterValue> written;
  for (WriteResult& write : Write(values)) {
    if (write.sent.Ok()) written.push_back(write.asked);
    results.push_back({std::move(write), std::nullopt});
  }
  std::vector<Confirmation> confirmations = Confirm(written);
  std::size_t next = 0;
  for (WriteAndConfirmResult& result : results)
    if (result.write.sent.Ok()) result.confirmation = std::move(confirmations[next++]);
  return results;
}

Status Printer::SendAccessCode(const std::string& code) {
  Capture capture(sink_);
  if (!open_) return Status::Failed(Failure(NotOpen, capture));
  if (code.size() != PrinterCommands::AccessCodeLength) {
    Error error = Failure(CodeUnusable, capture);
    error.detail = "an access code has 8 characters";
    return Status::Failed(std::move(error));
  }
  if (PrinterCommands::SetFeature(PrinterCommands::AccessCommand,
                                  static_cast<std::int16_t>(PrinterCommands::AccessCodeLength),
                                  reinterpret_cast<const std::uint8_t*>(code.data())) != 0)
    return Status::Failed(Failure(FrameNotWritten, capture));
  return Status::Of({});
}

namespace {

Status SendCodeOf(Printer& printer, const char* key) {
  Outcome<std::string> code = LoadAccessCode(key);
  if (!code.Ok()) return Status::Failed(std::move(code.error));
  Status sent = printer.SendAccessCode(*code.value);
  AccessCodes::Wipe(*code.value);
  return sent;
}

}  // namespace

Status Printer::Unlock() { return SendCodeOf(*this, AccessCodes::UnlockKey); }

Status Printer::Lock() { return SendCodeOf(*this, AccessCodes::LockKey); }

Outcome<std::uint8_t> Printer::StatusTestPrint() {
  using Result = Outcome<std::uint8_t>;
  Capture capture(sink_);
  if (!open_) return Result::Failed(Failure(NotOpen, capture));
  const std::uint32_t timeout = PrinterCommands::WriteTimeoutMs;
  if (PortChannel::Write(PrinterCommands::TestText.data(), PrinterCommands::TestText.size(), timeout) != 0)
    return Result::Failed(Failure(FrameNotWritten, capture));
  const std::uint8_t enq = PrinterCommands::Enq;
  if (PortChannel::Write(&enq, 1, timeout) != 0) return Result::Failed(Failure(EnqNotWritten, capture));
  platform::SleepMs(PrinterCommands::ReplyPauseMs);
  std::uint8_t reply[PrinterCommands::StatusReplyCapacity] = {};
  std::int32_t received = 0;
  if (PortChannel::Read(reply, sizeof reply, 1, received, PrinterCommands::ReplyTimeoutMs) != 0 || received < 1) {
    ++owedReplies_;
    return Result::Failed(Failure(NoReply, capture));
  }
  // A longer reply ending in ETX counts by its first byte, as a byte reply does.
  return Result::Of(reply[0]);
}

Outcome<std::string> LoadAccessCode(const char* key) {
  std::string code, problem;
  if (AccessCodes::Load(key, code, problem) != AccessCodes::LoadResult::Loaded) {
    AccessCodes::Wipe(code);
    Error error;
    error.status = CodeUnusable;
    error.detail = problem;
    return Outcome<std::string>::Failed(std::move(error));
  }
  Outcome<std::string> loaded = Outcome<std::string>::Of(code);
  AccessCodes::Wipe(code);
  return loaded;
}

}  // namespace PrinterConfig
