// The bootloader client's answer parsing: synchronisation, commands with their return codes and
// data lines, and the UU-encoded exchanges of W and R, all answered by whatever lines the input holds.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "isp/bootloader_client.h"

namespace {

// A line whose incoming lines are the fuzzer's; silent once they run out.
class ScriptedLine : public isp::IspLine {
 public:
  explicit ScriptedLine(std::deque<std::string> incoming) : incoming_(std::move(incoming)) {}
  bool Write(std::string_view) override { return true; }
  isp::ReadStatus ReadLine(std::string& line, int) override {
    while (!incoming_.empty() && incoming_.front().empty()) incoming_.pop_front();
    if (incoming_.empty()) return isp::ReadStatus::Timeout;
    line = incoming_.front();
    incoming_.pop_front();
    if (line == "!hangup") return isp::ReadStatus::Failed;
    return isp::ReadStatus::Line;
  }
  void DropInput() override {}
  std::string Name() const override { return "fuzz"; }

 private:
  std::deque<std::string> incoming_;
};

void CheckReply(const isp::Reply& reply) {
  // A failure always says what it was waiting for; a success carries no error text.
  if (!reply.Ok() && reply.detail.empty()) std::abort();
  if (reply.Ok() && reply.code != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::size_t readCount = input.ConsumeIntegralInRange<std::size_t>(0, 2048);
  const std::size_t writeCount = input.ConsumeIntegralInRange<std::size_t>(0, 1024);
  std::deque<std::string> lines;
  std::string rest = input.ConsumeRemainingBytesAsString();
  for (std::size_t start = 0; start <= rest.size();) {
    const std::size_t end = std::min(rest.find('\n', start), rest.size());
    std::string line = rest.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }

  ScriptedLine line(std::move(lines));
  isp::BootloaderClient client(line, 38400);
  CheckReply(client.Synchronise(12000, 2, 0));
  isp::Reply reply = client.Command("J", 1, 0);
  CheckReply(reply);
  if (reply.Ok() && reply.data.size() != 1) std::abort();
  std::vector<std::uint8_t> memory;
  reply = client.ReadMemory(0x40000000, readCount, memory);
  CheckReply(reply);
  if (reply.Ok() && memory.size() != readCount) std::abort();
  const std::vector<std::uint8_t> out(writeCount, 0xA5);
  CheckReply(client.WriteRam(0x40000200, out.data(), out.size()));
  CheckReply(client.Command("I 0 3", 0, 0));
  CheckReply(client.Command("M 0 1073741824 64", 0, 0));
  return 0;
}
