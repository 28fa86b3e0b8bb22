// Records of kv5300 flash's runs.
#include "cli/flash/unit_record.h"

#include <cstdio>

#include "isp/isp_status.h"
#include "platform/system_identity.h"
#include "records/job.h"

// Builds flash journal records in two steps. MakeRecordBase settles what the attempts have in
// common, and MakeUnitRecord later copies that base into one attempt's record, using ResultOf for
// the outcome. The base therefore has to be filled first, and both functions report failure
// through problem.
bool MakeRecordBase(const FlashSettings& settings, RecordBase& base, std::string& problem) {
  base.files.clear();
  if (settings.job) {
    base.files = settings.job->files;
  } else {
    for (const NamedFile& file : settings.files) {
      records::PinnedFile pinned;
      if (!records::PinFile(file.label, file.path, pinned, problem)) return false;
      base.files.push_back(pinned);
    }
  }
  base.station = platform::HostName();
  base.run = settings.run;
  // A run id from the settings is kept; only an empty one costs a call to NewRecordId, whose
  // failure becomes this function's.
  return !base.run.empty() || records::NewRecordId(base.run, problem);
}

records::Result ResultOf(const RunResult& result) {
  if (result.Passed()) return records::Result::Passed;
  if (result.status == isp::StatusCancelled) return records::Result::Cancelled;
  return records::Result::Failed;
}

bool MakeUnitRecord(const FlashSettings& settings, const RecordBase& base, const std::string& port, std::int64_t unit,
                    std::chrono::system_clock::time_point start, std::chrono::system_clock::time_point end,
                    const RunResult& result, records::FlashRecord& record, std::string& problem) {
  // Resets a reused record, so the fields set only under a condition below cannot keep an earlier
  // attempt's values.
  record = records::FlashRecord{};
  if (!records::NewRecordId(record.id, problem)) return false;
  record.run = base.run;
  record.unit = unit;
  record.start = start;
  record.end = end;
  record.station = base.station;
  record.operatorName = settings.operatorName;
  record.lot = settings.lot;
  record.port = port;
  record.toolVersion = KV5300_VERSION;
  if (settings.job) {
    record.jobPath = settings.job->path;
    record.jobSha256 = settings.job->sha256;
  }
  record.model = settings.modelName;
  // A negative part id means none was obtained; 0 still counts as a value.
  if (result.partId >= 0) record.partId = result.partId;
  if (result.bootMajor >= 0) {
    record.bootloaderVersion = std::to_string(result.bootMajor) + "." + std::to_string(result.bootMinor);
  }
  record.files = base.files;
  record.baud = settings.baud;
  record.verify = settings.compare ? "compare" : "readback";
  record.result = ResultOf(result);
  // A cancelled attempt gets its stage too, since only Passed() leaves it unset.
  if (!result.Passed()) record.stage = RunStageName(result.stage);
  record.status = result.status;
  record.text = result.text;
  record.detail = result.detail;
  record.bytesSent = result.bytesWritten;
  return true;
}
