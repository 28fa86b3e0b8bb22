// Printer configuration as typed operations: open a printer, read registers as values, write values
// and confirm them by reading them back, unlock, lock, and the status test print. Each result is a
// value or an error that carries a status code and what the layers below reported on the way (the
// boxes of the link, the port channel and the command frames), in order. The window's settings
// operations are adapters over this API (values to and from controls through the feature map, the
// window's own boxes); kv5300 config calls it directly.
//
// A Printer keeps what belongs to one connection (its target, the replies it still owes); the link
// under it is process-wide, so one Printer at a time holds it in a process and a second one that
// opens meanwhile is refused. Callers that serve several printers at once run one process per port.
//
// Threads: the thread that opened the Printer, as for the link it drives.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "configurator/settings/feature_map.h"
#include "configurator/settings/printer_commands.h"
#include "dialogs/message_box.h"

namespace PrinterConfig {

// Status codes of an Error.
constexpr int LinkFailed = -1;       // the link could not be opened (its message says why)
constexpr int LinkHeld = -2;         // another operation holds the link of this process
constexpr int NotOpen = -3;          // the Printer was not open
constexpr int FrameNotWritten = -4;  // a set or query frame, or the test text, was not written in time
constexpr int NoReply = -5;          // no whole reply came in time
constexpr int NoByteReply = -6;      // the register answers no byte, so it has no value to read
constexpr int CodeUnusable = -7;     // the access code could not be loaded (detail says why)
constexpr int ReplyNotItsOwn = -8;   // a reply to an earlier query may still come: none is counted
constexpr int EnqNotWritten = -9;    // the status request's ENQ was not written

// A box that a layer below showed while the operation ran.
struct Message {
  dialogs::BoxKind kind = dialogs::BoxKind::Application;
  std::string text;
  std::string caption;
  dialogs::BoxIcon icon = dialogs::BoxIcon::None;
};

struct Error {
  int status = 0;
  std::vector<Message> messages;  // in the order they were shown
  std::string detail;             // what was tried and the system's reason, where there is one
  int systemError = 0;            // the errno value of a failed open; 0 when none
};

struct Nothing {};

// A value, or the error that kept it from being.
template <typename T>
struct Outcome {
  std::optional<T> value;
  Error error;

  bool Ok() const { return value.has_value(); }
  static Outcome Of(T v) { return {std::move(v), {}}; }
  static Outcome Failed(Error e) { return {std::nullopt, std::move(e)}; }
};
using Status = Outcome<Nothing>;

// Where the printer is: a port name (COM2, COM2:) or a device path; empty: the USB printer that
// discovery finds, else COM1 (with usbOnly: that USB printer or none).
struct Target {
  Target(std::string portName = {}, bool onlyUsb = false) : port(std::move(portName)), usbOnly(onlyUsb) {}
  std::string port;
  bool usbOnly;
};

struct RegisterValue {
  FeatureId id = 0;
  std::uint8_t value = 0;
};

// One of the twelve registers as ReadAll read it.
struct Reading {
  const FeatureMap::FeatureRegister* reg = nullptr;
  Outcome<std::uint8_t> value;
};

struct WriteResult {
  RegisterValue asked;
  Status sent;  // Ok when the set frame was written; a set frame has no answer
};

// What reading a written register back showed.
enum class Verdict {
  Confirmed,     // its own reply holds the value
  Differs,       // its own reply holds another value (held)
  NotConfirmed,  // its own reply did not come, or could not be told from an earlier one (error)
};

struct Confirmation {
  RegisterValue asked;
  Verdict verdict = Verdict::NotConfirmed;
  std::optional<std::uint8_t> held;
  Error error;  // why it is not confirmed
};

struct WriteAndConfirmResult {
  WriteResult write;
  std::optional<Confirmation> confirmation;  // none when the frame was not written
};

// Each message as it is shown, before the operation returns: the window shows them as the boxes they
// were, the command line prints them. Without one, messages are only collected.
using MessageSink = std::function<void(const Message&)>;
// Shows a message as the box it was.
void ShowAsBox(const Message& message);

// Told of each register that ReadAll read, before it reads the next.
using ReadingObserver = std::function<void(const Reading&)>;
// Told of each set frame that Write sent; false stops the write there.
using WriteObserver = std::function<bool(const WriteResult&)>;

class Printer {
 public:
  explicit Printer(Target target = {}, MessageSink sink = {});
  ~Printer();
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  Status Open();
  // Gives the link back; boxes of a device change that waited for it go to the sink.
  void Close();
  bool IsOpen() const { return open_; }

  // One query of any register 0x30..0x6F, its reply as the register's form has it.
  Outcome<PrinterCommands::QueryReply> Query(FeatureId id);
  // The value of a register that answers with a byte (0x41..0x6F).
  Outcome<std::uint8_t> ReadRegister(FeatureId id);
  // The twelve registers in FeatureId order. An error when the first one does not answer (nothing
  // else is read then); otherwise every register is read, each with its value or its error.
  Outcome<std::vector<Reading>> ReadAll(const ReadingObserver& observer = {});

  // One set frame.
  Status SetRegister(FeatureId id, std::uint8_t value);
  // Set frames in the order given, each whatever became of the others unless the observer stops it.
  std::vector<WriteResult> Write(std::span<const RegisterValue> values, const WriteObserver& observer = {});
  // Reads each register back, in the order given. A read-back counts only the reply to its own query:
  // what arrived before it is dropped, and while a reply to an earlier query may still come (its read
  // timed out and it has not come since), no later reply can be told from it and is not counted.
  std::vector<Confirmation> Confirm(std::span<const RegisterValue> expected);
  // Write, then Confirm of every register whose frame was written.
  std::vector<WriteAndConfirmResult> WriteAndConfirm(std::span<const RegisterValue> values);

  // The unlock or lock command with a code (8 characters).
  Status SendAccessCode(const std::string& code);
  // LoadAccessCode, then SendAccessCode.
  Status Unlock();
  Status Lock();

  // Prints the test text and reads the status byte.
  Outcome<std::uint8_t> StatusTestPrint();

 private:
  class Capture;
  Error Failure(int status, Capture& capture) const;
  Outcome<PrinterCommands::QueryReply> QueryOnce(FeatureId id, Capture& capture);

  Target target_;
  MessageSink sink_;
  bool open_ = false;
  // Replies to queries whose reads timed out and that have not come since: byte replies, one each.
  std::uint32_t owedReplies_ = 0;
  // A wait for owed replies ran to its limit without them; later read-backs do not wait again.
  bool gaveUpWaiting_ = false;
};

// The code of the settings file under key (AccessCodes::UnlockKey or LockKey); CodeUnusable with the
// problem in detail when it cannot be used. The caller wipes it after use.
Outcome<std::string> LoadAccessCode(const char* key);

}  // namespace PrinterConfig
