// The simulated controller's line as a host sees it on the pseudo-terminal: full duplex, so the
// echo of a line travels while the line itself is still arriving.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "simulators/target/target_simulator.h"

namespace {

class Host {
 public:
  explicit Host(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    termios t{};
    if (fd_ >= 0 && ::tcgetattr(fd_, &t) == 0) {
      ::cfmakeraw(&t);
      ::tcsetattr(fd_, TCSANOW, &t);
    }
  }
  ~Host() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool Ok() const { return fd_ >= 0; }
  void Send(const std::string& bytes) {
    ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Reads until `ending` has arrived, or two seconds have passed.
  std::string ReadUntil(const std::string& ending) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (got.size() < ending.size() || got.compare(got.size() - ending.size(), ending.size(), ending) != 0) {
      if (std::chrono::steady_clock::now() > deadline) break;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      char c[256];
      const ssize_t n = ::read(fd_, c, sizeof c);
      if (n > 0) got.append(c, static_cast<std::size_t>(n));
    }
    return got;
  }

 private:
  int fd_ = -1;
};

TEST(TargetLine, EchoTravelsWhileTheLineIsStillArriving) {
  simulators::TargetSimulator sim;
  simulators::TargetOptions options;
  options.baud = 9600;
  std::string error;
  ASSERT_TRUE(sim.Start(options, error)) << error;
  Host host(sim.Path());
  ASSERT_TRUE(host.Ok());
  host.Send("?");
  ASSERT_EQ(host.ReadUntil("\r\n"), "Synchronized\r\n");
  host.Send("Synchronized\r\n");
  ASSERT_EQ(host.ReadUntil("OK\r\n"), "Synchronized\r\nOK\r\n");
  host.Send("12000\r\n");
  ASSERT_EQ(host.ReadUntil("OK\r\n"), "12000\r\nOK\r\n");

  // Echo is on: 243 bytes take 253 ms each way at 9600 baud. Echoed as they arrive, the answer
  // follows the last byte's echo; a line that carried one direction at a time would need twice as
  // long. The bounds are wide so that a loaded machine does not fail the test.
  const std::string line = "J" + std::string(240, ' ') + "\r\n";
  const auto sent = std::chrono::steady_clock::now();
  host.Send(line);
  const std::string got = host.ReadUntil("196389\r\n");
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
  EXPECT_EQ(got, line + "0\r\n196389\r\n");
  EXPECT_GE(took.count(), 253) << "the line is paced";
  EXPECT_LT(took.count(), 450) << "both directions at once";
}

}  // namespace
