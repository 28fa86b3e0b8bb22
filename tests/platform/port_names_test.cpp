// Port names: which --port arguments name a device, and the device each COM name opens.
#include <gtest/gtest.h>

#include <string>

#include "platform/port_names.h"
#include "tests/support/portable_test_system.h"

namespace {

struct NameCase {
  const char* name;
  bool namesDevice;
  const char* resolved;
};

TEST(PortNames, DevicesAndComNamesAsTheSystemHasThem) {
#ifdef _WIN32
  // Every COM number is a device of the system's; a path may take either slash.
  const NameCase cases[] = {
      {"COM5", true, "\\\\.\\COM5"},
      {"COM5:", true, "\\\\.\\COM5"},
      {"com12", true, "\\\\.\\COM12"},
      {"COM255", true, "\\\\.\\COM255"},
      {"\\\\.\\COM12", true, "\\\\.\\COM12"},
      {"C:/ports/p", true, "C:/ports/p"},
      {"COM256", false, "COM256"},
      {"COM0", false, "COM0"},
      {"COM1x", false, "COM1x"},
      {"Com5", false, "Com5"},
      {"5", false, "5"},
  };
#else
  // COM1 … COM4 through the platform's device map; a device is a path.
  testing_support::UnsetEnvironment("KV5300_COM2");
  const NameCase cases[] = {
      {"/dev/ttyUSB0", true, "/dev/ttyUSB0"},
      {"COM2", false, "/dev/ttyS1"},
      {"com2:", false, "/dev/ttyS1"},
      {"COM5", false, "COM5"},
      {"COM12", false, "COM12"},
      {"ttyS0", false, "ttyS0"},
  };
#endif
  for (const NameCase& c : cases) {
    EXPECT_EQ(platform::NamesDevice(c.name), c.namesDevice) << c.name;
    EXPECT_EQ(platform::ResolveDeviceName(c.name), c.resolved) << c.name;
  }
}

}  // namespace
