// Arrivals and removals of USB printers for a program without a window (the configuration station):
// on Linux the udev monitor of the USB printer class, on Windows device notifications of the USB
// printer interface class delivered to a message-only window on a thread of its own. Take() counts
// what came since the last call; it never waits.
#pragma once

#include <memory>

namespace platform {

class UsbPrinterArrivals {
 public:
  UsbPrinterArrivals();
  ~UsbPrinterArrivals();
  UsbPrinterArrivals(const UsbPrinterArrivals&) = delete;
  UsbPrinterArrivals& operator=(const UsbPrinterArrivals&) = delete;

  // False (errno set where the system gave a reason) when no notifications can be had.
  bool Start();
  void Stop();
  // The arrivals and removals since the last call (or since Start).
  int Take();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform
