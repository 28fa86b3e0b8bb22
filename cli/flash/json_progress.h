// kv5300 flash --progress json: one JSON object per line on stdout, for a production line's
// controller. Every object names its "event" and the "port"; a run prints "start", then "phase" and
// "progress" objects, and ends with exactly one "done" or "failure".
#pragma once

#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "flash_tool/programming/program_run.h"

struct RunDescription {
  std::string port;
  std::string model;  // "KV5310", "KV5320"
  std::int32_t baud = 0;
  std::string verify;  // "readback", "compare"
  std::vector<NamedFile> files;
};

class JsonProgress {
 public:
  JsonProgress(const RunDescription& run, std::FILE* out) : run_(run), out_(out) {}

  // {"event":"start","port","model","baud","verify","files":[{"file","path"}]}
  void Start();
  // {"event":"phase","file","phase"} at each file's phase start, then
  // {"event":"progress","file","phase","address","percent"} (and "sector" while erasing).
  void OnProgress(const RunProgress& progress);
  // {"event":"failure","stage","status","text","detail","seconds"}; stage is "check", "connect",
  // "erase", "program" or "verify".
  void Failure(const std::string& stage, std::int32_t status, const std::string& text, const std::string& detail,
               double seconds);
  // {"event":"done","text","seconds"}
  void Done(const std::string& text, double seconds);

 private:
  void Emit(nlohmann::json object);

  RunDescription run_;
  std::FILE* out_;
};
