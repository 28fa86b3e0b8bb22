// What a kv5300 flash command line asks for, checked: the ports, the line, the model, the check
// after programming, the progress form and the files; for a station (or any run that is recorded)
// the journal, the operator, the lot and the job.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "flash_tool/programming/flash_plan.h"
#include "isp/model_codes.h"
#include "records/job.h"

struct FlashSettings {
  std::vector<std::string> ports;  // "1".."4" or device paths, each named once
  std::int32_t baud = 38400;
  std::int32_t modelCode = isp::ModelKV5310;
  std::string modelName = "KV5310";
  bool compare = false;          // --verify compare
  bool json = false;             // --progress json
  std::vector<NamedFile> files;  // absolute paths, in the order firmware, fonts, headers

  bool station = false;                          // --station: unit after unit on each port
  std::string records;                           // the journal's path; empty: nothing is recorded
  std::optional<std::string> operatorName, lot;  // --operator, --lot
  std::optional<records::Job> job;               // --job, loaded and its files checked
  std::string run;                               // the station's run id, shared by its ports' processes
  // --records-db: the database the station's records go to as well, with its password; empty: none.
  std::string recordsDb;
};
