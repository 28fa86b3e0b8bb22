// What the bootloader client needs of a line: write bytes, read the target's lines with a time-out.
#pragma once

#include <string>
#include <string_view>

namespace isp {

enum class ReadStatus { Line, Timeout, Failed, Cancelled };

class IspLine {
 public:
  virtual ~IspLine() = default;
  virtual bool Write(std::string_view bytes) = 0;
  // The next non-empty line without its line end, waiting at most timeoutMs.
  virtual ReadStatus ReadLine(std::string& line, int timeoutMs) = 0;
  // Forgets whatever has arrived and not been read.
  virtual void DropInput() = 0;
  // Whether bytes have arrived that end no line yet (an echo of what was sent without a line end).
  virtual bool PartialLine() const { return false; }
  // Where the line goes, for messages.
  virtual std::string Name() const = 0;
};

}  // namespace isp
