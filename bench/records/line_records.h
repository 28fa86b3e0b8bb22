// What the record benchmarks share: the seconds since a time point, and the record that a station on
// a busy line of four ports writes for its index-th unit (one in twenty failing, about 270 units a day).
#pragma once

#include <chrono>
#include <string>

#include "records/record.h"

namespace bench_records {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Its id follows from the index, so a journal of these is the same at each run.
inline records::FlashRecord LineUnit(int index) {
  records::FlashRecord r;
  r.id = "5f0c" + std::to_string(100000000 + index) + "-2d3b-4c7e-9f1a-0b6d5e4c3a21";
  r.run = "8a1e2c3d-4b5a-4c6d-8e7f-" + std::to_string(100000000000 + index / 2000);
  r.unit = index % 2000 + 1;
  r.start = std::chrono::system_clock::time_point(std::chrono::milliseconds(1798761600000LL + index * 320000LL));
  r.end = r.start + std::chrono::milliseconds(9000 + index % 3000);
  r.station = "line3-station-a";
  r.operatorName = "op" + std::to_string(index % 7);
  r.lot = "L2027-" + std::to_string(index / 5000);
  r.port = "/dev/ttyUSB" + std::to_string(index % 4);
  r.toolVersion = "1.0.0";
  r.jobPath = "/srv/line3/jobs/kv5310-v" + std::to_string(index / 25000) + ".json";
  r.jobSha256 = std::string(64, static_cast<char>('a' + index / 25000));
  r.model = "KV5310";
  r.partId = 196387;
  r.bootloaderVersion = "2.11";
  for (const char* label : {"firmware", "fonts", "headers"}) {
    r.files.push_back({label, std::string("/srv/line3/files/kv5310-") + label + "-2027.hex", 412345,
                       "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"});
  }
  r.baud = 115200;
  r.verify = "compare";
  const bool failed = index % 20 == 7;
  r.result = failed ? records::Result::Failed : records::Result::Passed;
  r.stage = failed ? "verify" : "";
  r.status = failed ? -12 : 1;
  r.text = failed ? "Verify Failed" : "Programming Complete";
  r.detail = failed ? "chunk at 0x00012000 differs" : "";
  r.bytesSent = 345678;
  return r;
}

}  // namespace bench_records
