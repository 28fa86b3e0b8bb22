// A fresh link over the scripted platform, with its message boxes recorded.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "configurator/link/printer_link.h"
#include "platform/fake_backend.h"
#include "tests/support/recording_boxes.h"

class FakeLinkTest : public ::testing::Test {
 protected:
  FakeLinkTest() { PrinterLink::Reset(); }
  ~FakeLinkTest() override { PrinterLink::Reset(); }

  static std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

  platform::FakeBackend fake;
  testing_support::RecordingBoxes boxes;
};
