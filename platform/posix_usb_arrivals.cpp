// USB printer arrivals through the udev monitor, read without waiting.
#include "platform/device_monitor.h"
#include "platform/usb_arrivals.h"

namespace platform {

struct UsbPrinterArrivals::State {
  DeviceMonitor monitor;
};

UsbPrinterArrivals::UsbPrinterArrivals() : state_(std::make_unique<State>()) {}
UsbPrinterArrivals::~UsbPrinterArrivals() { Stop(); }

bool UsbPrinterArrivals::Start() { return state_->monitor.Start(); }
void UsbPrinterArrivals::Stop() { state_->monitor.Stop(); }
int UsbPrinterArrivals::Take() { return state_->monitor.TakeEvents(); }

}  // namespace platform
