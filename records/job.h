// Jobs: what a production line programs into every unit, made by an engineer and run by operators.
// A job names the model, baud rate and verification and pins each file by path, size and SHA-256, so
// that a file changed since the job was made is refused before the first unit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "records/record.h"

namespace records {

// The largest job file read.
inline constexpr std::size_t JobFileLimit = std::size_t{1} << 20;
// The largest file a job pins: far more than any HEX image of the printers' flash.
inline constexpr std::size_t PinnedFileLimit = std::size_t{64} << 20;

struct Job {
  std::string model;  // a model's name as isp/model_codes.h writes it, "KV5310"
  std::int32_t baud = 0;
  std::string verify;             // "readback" or "compare"
  std::vector<PinnedFile> files;  // firmware, fonts, headers: those given, in that order
  // Set by LoadJob: the job file itself, which a record names.
  std::string path;
  std::string sha256;
};

// Reads the regular file at path (at most PinnedFileLimit bytes) and pins it under label. False with
// problem naming the file and why.
bool PinFile(const std::string& label, const std::string& path, PinnedFile& file, std::string& problem);

// The job file's text: JSON, two-space indents, a line feed at the end. False with problem set when
// a value cannot be written as a job holds it (a path that is not UTF-8).
bool JobText(const Job& job, std::string& text, std::string& problem);

// Reads the job file at path (a regular file of at most JobFileLimit bytes) and checks its form and
// values: a known model, a supported baud rate, readback or compare, one to three files with known
// labels, each with an absolute path (a relative one is taken from the job file's folder), a size
// and a SHA-256. False with problem naming the job file and what is wrong.
bool LoadJob(const std::string& path, Job& job, std::string& problem);

// Checks that every file of the job is still as pinned. False at the first one that is not, with
// problem naming it (its label and path) and what differs.
bool CheckJobFiles(const Job& job, std::string& problem);

}  // namespace records
