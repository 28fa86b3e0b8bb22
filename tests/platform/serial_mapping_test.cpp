// Serial settings to termios line settings and back.
#include <gtest/gtest.h>

#include "platform/serial_mapping.h"

namespace {

using platform::SerialSettings;
using platform::TtyLineSettings;
using platform::TtyParity;

// Hardware handshakes in both pairs, RTS/CTS and DTR/DSR, at the default 9600 baud and 8 data
// bits. The table below expects only rtsCtsFlow from it: TtyLineSettings is checked for no DTR/DSR
// counterpart, so those settings can return only from the given settings passed to
// FromLineSettings. The three builders feed one parameterized test that maps to the line and back;
// the edge tests after it cover what is lost or refused on the way.
SerialSettings PrinterPort() {
  SerialSettings s;
  s.outxCtsFlow = true;
  s.outxDsrFlow = true;
  s.dtrControl = platform::DtrControl::Handshake;
  s.rtsControl = platform::RtsControl::Handshake;
  return s;
}

SerialSettings SevenEvenTwoXon() {
  SerialSettings s;
  s.baudRate = 19200;
  s.byteSize = 7;
  s.parity = platform::EvenParity;
  s.stopBits = platform::TwoStopBits;
  s.outX = s.inX = true;
  return s;
}

// The line has a single twoStopBits flag, so one and a half stop bits are expected as true there.
// Reading back must consult the given settings to return one and a half instead of two.
SerialSettings OneAndHalfStopMarkParity() {
  SerialSettings s;
  s.byteSize = 5;
  s.parity = platform::MarkParity;
  s.stopBits = platform::OneAndHalfStopBits;
  return s;
}

struct MappingCase {
  const char* name;
  SerialSettings given;
  TtyLineSettings line;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in a
// failure rather than its raw bytes.
void PrintTo(const MappingCase& c, std::ostream* os) { *os << c.name; }

class SerialMapping : public ::testing::TestWithParam<MappingCase> {};

TEST_P(SerialMapping, LineCarriesTheSettingsAndReadsBackAsGiven) {
  const MappingCase& c = GetParam();
  TtyLineSettings line;
  // If the mapping is refused, line holds nothing worth comparing, so the test ends here.
  ASSERT_TRUE(platform::ToLineSettings(c.given, line));
  EXPECT_EQ(line.baud, c.line.baud);
  EXPECT_EQ(line.dataBits, c.line.dataBits);
  EXPECT_EQ(line.parity, c.line.parity);
  EXPECT_EQ(line.twoStopBits, c.line.twoStopBits);
  EXPECT_EQ(line.rtsCtsFlow, c.line.rtsCtsFlow);
  EXPECT_EQ(line.xonXoffOutput, c.line.xonXoffOutput);
  EXPECT_EQ(line.xonXoffInput, c.line.xonXoffInput);
  const bool dtrRaised = true;
  // The comparison covers the whole struct, including members the line cannot carry. The raised
  // DTR agrees with each given setting here, so it must not change dtrControl.
  EXPECT_EQ(platform::FromLineSettings(line, c.given, &dtrRaised), c.given);
}

INSTANTIATE_TEST_SUITE_P(
    Platform, SerialMapping,
    ::testing::Values(
        MappingCase{"PrinterPort", PrinterPort(), {9600, 8, TtyParity::None, false, true, false, false}},
        MappingCase{"SevenEvenTwoXon", SevenEvenTwoXon(), {19200, 7, TtyParity::Even, true, false, true, true}},
        MappingCase{"OneAndHalfStopMarkParity",
                    OneAndHalfStopMarkParity(),
                    {9600, 5, TtyParity::Mark, true, false, false, false}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SerialMappingEdges, WhatTheLineCannotHoldSeparately) {
  // CRTSCTS is one flag for both directions: an RTS handshake alone comes back with CTS gating.
  SerialSettings rtsOnly;
  rtsOnly.rtsControl = platform::RtsControl::Handshake;
  TtyLineSettings line;
  ASSERT_TRUE(platform::ToLineSettings(rtsOnly, line));
  EXPECT_TRUE(line.rtsCtsFlow);
  EXPECT_TRUE(platform::FromLineSettings(line, rtsOnly, nullptr).outxCtsFlow);

  // A port whose DTR is down reports it, whatever it was given.
  const bool dtrDown = false;
  // The given settings ask for a DTR handshake, but the observed state overrides them with
  // Disable.
  EXPECT_EQ(platform::FromLineSettings(line, PrinterPort(), &dtrDown).dtrControl, platform::DtrControl::Disable);

  // The line changed under the port (another program): the line wins.
  TtyLineSettings changed = line;
  // The given settings still say 9600 baud with handshakes. The result must follow the line's 1200
  // baud, and with rtsCtsFlow off the RTS handshake becomes plain Enable.
  changed.baud = 1200;
  changed.rtsCtsFlow = false;
  const SerialSettings back = platform::FromLineSettings(changed, PrinterPort(), nullptr);
  EXPECT_EQ(back.baudRate, 1200u);
  EXPECT_FALSE(back.outxCtsFlow);
  EXPECT_EQ(back.rtsControl, platform::RtsControl::Enable);
}

TEST(SerialMappingEdges, SettingsTermiosCannotExpressAreRefused) {
  TtyLineSettings line;
  // The unary plus turns each lambda into a plain function pointer. Lambdas have distinct types,
  // and the braced list needs one common type.
  for (auto change : {+[](SerialSettings& s) { s.byteSize = 4; }, +[](SerialSettings& s) { s.byteSize = 9; },
                      +[](SerialSettings& s) { s.parity = 5; }, +[](SerialSettings& s) { s.stopBits = 3; }}) {
    // Fresh defaults for each round leave one bad member at a time, so a refusal can only come
    // from that member.
    SerialSettings s;
    change(s);
    EXPECT_FALSE(platform::ToLineSettings(s, line));
  }
}

}  // namespace
