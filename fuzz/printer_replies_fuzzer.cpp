// Printer replies through the link and the port channel, and the settings operations over them, on
// the scripted platform: every read and write request takes an outcome from the input (bytes,
// delays, refusals, failures), Read All decodes whatever came, Write All sends back what it showed,
// Get and the status request read once more. Whatever came, the link closes its port, leaves no
// request outstanding and no event open, and Write All sends only set frames.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>

#include "configurator/link/printer_link.h"
#include "configurator/settings/control_ids.h"
#include "configurator/settings/feature_map.h"
#include "configurator/settings/settings_operations.h"
#include "dialogs/memory_panel.h"
#include "dialogs/message_box.h"
#include "platform/fake_backend.h"

namespace {

using Outcome = platform::FakeBackend::Outcome;

class QuietBoxes : public dialogs::MessageBoxes {
 public:
  QuietBoxes() { dialogs::InstallMessageBoxes(this); }
  ~QuietBoxes() override { dialogs::InstallMessageBoxes(nullptr); }
  void Show(dialogs::BoxKind, const std::string&, const std::string&, dialogs::BoxIcon) override {}
};

Outcome NextOutcome(FuzzedDataProvider& input) {
  switch (input.ConsumeIntegralInRange<int>(0, 5)) {
    case 0: return Outcome::Refused(input.ConsumeIntegral<std::uint8_t>());
    case 1:
      return Outcome::StateFails(input.ConsumeBool() ? platform::RequestStart::Pending
                                                     : platform::RequestStart::Completed);
    case 2:
      return Outcome::Pending(input.ConsumeBool() ? platform::FakeBackend::Never
                                                  : input.ConsumeIntegralInRange<std::uint32_t>(0, 300));
    default: {
      const std::size_t length = input.ConsumeIntegralInRange<std::size_t>(0, 300);
      const std::uint32_t delay = input.ConsumeIntegralInRange<std::uint32_t>(0, 30);
      return Outcome::Data(input.ConsumeBytes<std::uint8_t>(length), delay);
    }
  }
}

// The port is closed and nothing of a request is left after every operation.
void CheckLinkReleased(const platform::FakeBackend& fake) {
  if (fake.OpenHandles() != 0 || fake.Outstanding() != 0 || fake.eventsCreated != fake.eventsClosed) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  platform::FakeBackend fake;
  QuietBoxes boxes;
  fake.now = input.ConsumeIntegral<std::uint32_t>();  // the tick counter may wrap during a run
  fake.eventFailures = input.ConsumeIntegralInRange<int>(0, 1) ? input.ConsumeIntegralInRange<int>(0, 30) : 0;
  while (input.remaining_bytes() > 0) {
    const bool isWrite = input.ConsumeIntegralInRange<int>(0, 7) == 0;
    (isWrite ? fake.writes : fake.reads).push_back(NextOutcome(input));
  }
  PrinterLink::Reset();

  dialogs::MemoryPanel panel;
  FeatureMap::FillFontLists(panel);
  SettingsOperations::ReadAll(panel);
  CheckLinkReleased(fake);

  const std::size_t writtenBefore = fake.written.size();
  SettingsOperations::WriteAll(panel);
  CheckLinkReleased(fake);
  for (std::size_t i = writtenBefore; i < fake.written.size(); ++i) {
    const std::vector<std::uint8_t>& frame = fake.written[i];
    if (frame.size() != 6 || frame[0] != 0x1B || frame[1] != 0x28 || frame[2] != 0x02 || frame[3] != 0x00 ||
        !FeatureMap::Find(frame[4])) {
      std::abort();
    }
  }

  panel.SetText(ControlIds::FeatureIdEdit, "48");
  SettingsOperations::GetValue(panel);
  CheckLinkReleased(fake);
  SettingsOperations::StatusTestPrint();
  CheckLinkReleased(fake);
  PrinterLink::Reset();
  return 0;
}
