// kv5300 job: makes a production line's job, which pins the files to program by path, size and
// SHA-256, and checks that a job's files are still as pinned.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/path_argument.h"
#include "isp/model_codes.h"
#include "isp/programming_session.h"
#include "records/job.h"

namespace {

// Creates and checks the job files of a production line. RunJobCommand splits off the command word
// and hands the remaining arguments to RunCreate or RunCheck. RunCreate validates the options,
// pins each named file and writes the finished job to standard output, while RunCheck loads such a
// job and compares its files with the pins. Messages go to standard error, so a redirected job
// holds nothing but the job. Both return 0 on success, 1 when a file, the job or the output fails,
// and 2 for a usage error.
constexpr char JobUsage[] = "Usage: kv5300 job COMMAND [options]\n"
                            "\n"
                            "Commands:\n"
                            "  create   write a job that pins the files to program, on standard output\n"
                            "  check    check that a job's files are still as it pins them\n"
                            "\n"
                            "kv5300 job COMMAND --help shows the options of a command.\n";

constexpr char CreateUsage[] =
    "Usage: kv5300 job create [options] > JOB.json\n"
    "\n"
    "Writes a job for a production line's station: the model, baud rate and verification, and each\n"
    "file by its absolute path, size and SHA-256, so that a file that no longer matches is refused\n"
    "before the first unit. At least one file is needed.\n"
    "\n"
    "Options:\n"
    "  --model <MODEL>              KV5310 or KV5320 (default KV5310).\n"
    "  --baud <BAUD>                9600, 19200, 38400, 57600, 115200 or 230400\n"
    "                               (default 38400).\n"
    "  --verify <readback|compare>  How each file is checked after programming\n"
    "                               (default readback), as kv5300 flash --verify.\n"
    "  --firmware <FILE>            Firmware HEX file.\n"
    "  --fonts <FILE>               Fonts HEX file.\n"
    "  --headers <FILE>             Headers HEX file (for example LOGO.HEX).\n"
    "  -h, --help                   Shows this help.\n";

constexpr char CheckUsage[] = "Usage: kv5300 job check JOB.json\n"
                              "\n"
                              "Reads the job and checks that each of its files has the size and SHA-256\n"
                              "that the job pins; names the first one that does not (exit status 1).\n"
                              "\n"
                              "Options:\n"
                              "  -h, --help   Shows this help.\n";

// Returns the exit status so that callers can print and leave in one return statement. The usage
// passed in is that of the command at hand, which puts the matching options under the message.
int UsageError(const char* usage, const std::string& message) {
  std::fprintf(stderr, "kv5300 job: %s\n\n%s", message.c_str(), usage);
  return 2;
}

int RunCreate(const command_line::Arguments& arguments) {
  command_line::Command parser;
  // These defaults stand when an option is absent, and they go through the same checks below as
  // values the user gives.
  std::string modelName = "KV5310", baud = "38400", verify = "readback";
  std::string paths[3];
  std::vector<std::string> words;
  bool help = false;
  // With TakeLast a repeated option overrides the earlier one: --baud 9600 --baud 19200 gives
  // 19200. CLI11 would otherwise reject the repetition.
  const auto last = CLI::MultiOptionPolicy::TakeLast;
  parser.add_flag("-h,--help", help);
  parser.add_option("--model", modelName)->multi_option_policy(last);
  parser.add_option("--baud", baud)->multi_option_policy(last);
  parser.add_option("--verify", verify)->multi_option_policy(last);
  parser.add_option("--firmware", paths[0])->multi_option_policy(last);
  parser.add_option("--fonts", paths[1])->multi_option_policy(last);
  parser.add_option("--headers", paths[2])->multi_option_policy(last);
  // Collects stray positional words so that the check below can name the first of them.
  parser.add_option("words", words);
  std::string problem;
  if (!command_line::Parse(parser, arguments, problem)) return UsageError(CreateUsage, problem);
  // Help is answered before any value is checked, so --help works beside a wrong --model.
  if (help) {
    std::fputs(CreateUsage, stdout);
    return 0;
  }
  if (!words.empty()) return UsageError(CreateUsage, "unexpected argument " + words.front());

  records::Job job;
  const std::optional<isp::ModelCode> model = isp::ModelCodeFromName(modelName);
  if (!model) return UsageError(CreateUsage, "--model must be KV5310 or KV5320");
  // Stores the library's own name for the model rather than the text that was typed.
  job.model = isp::ModelName(*model);
  // At most six digits keeps the value at 999999 or below, so std::stoi can neither overflow nor
  // throw. Signs, blanks and letters fail the digit test, and such input becomes 0, which the baud
  // rate check then refuses with the same message as an unsupported rate. For example 38400
  // passes, while 38400x turns into 0.
  const bool digits = !baud.empty() && baud.size() <= 6 && baud.find_first_not_of("0123456789") == std::string::npos;
  job.baud = digits ? std::stoi(baud) : 0;
  if (!isp::IsSupportedBaudRate(job.baud))
    return UsageError(CreateUsage, "--baud must be 9600, 19200, 38400, 57600, 115200 or 230400");
  if (verify != "readback" && verify != "compare")
    return UsageError(CreateUsage, "--verify must be readback or compare");
  job.verify = verify;
  // The order must match the paths array: 0 is firmware, 1 fonts, 2 headers. The label is also
  // what the job stores for the file.
  const char* const labels[] = {"firmware", "fonts", "headers"};
  for (int i = 0; i < 3; ++i) {
    // An option given as an empty string counts as not given.
    if (paths[i].empty()) continue;
    records::PinnedFile file;
    // The path is made absolute before pinning, because the job may be used from another working
    // folder, where a relative path would name a different file.
    if (!records::PinFile(labels[i], AbsolutePathBytes(paths[i]), file, problem)) {
      std::fprintf(stderr, "kv5300 job: %s\n", problem.c_str());
      return 1;
    }
    job.files.push_back(file);
  }
  // Tested on the pinned files after the loop, so options that were all given empty end here as
  // well.
  if (job.files.empty()) return UsageError(CreateUsage, "a job needs at least one of --firmware, --fonts, --headers");

  // The whole text is built in memory first; when JobText fails, nothing has reached standard
  // output.
  std::string text;
  if (!records::JobText(job, text, problem)) {
    std::fprintf(stderr, "kv5300 job: %s\n", problem.c_str());
    return 1;
  }
  // The flush belongs to the check: stdout is buffered, so a full disk may show only when the
  // buffer is written out. Without it a cut-off job could end with status 0.
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    std::fputs("kv5300 job: cannot write the job to standard output\n", stderr);
    return 1;
  }
  return 0;
}

int RunCheck(const command_line::Arguments& arguments) {
  command_line::Command parser;
  std::vector<std::string> words;
  bool help = false;
  parser.add_flag("-h,--help", help);
  parser.add_option("words", words);
  std::string problem;
  if (!command_line::Parse(parser, arguments, problem)) return UsageError(CheckUsage, problem);
  if (help) {
    std::fputs(CheckUsage, stdout);
    return 0;
  }
  if (words.size() != 1)
    return UsageError(CheckUsage, words.empty() ? "check needs the job file" : "check takes one job file");
  records::Job job;
  // The order matters: CheckJobFiles runs only on a job that LoadJob has filled, and whichever
  // fails leaves its reason in problem.
  if (!records::LoadJob(AbsolutePathBytes(words.front()), job, problem) || !records::CheckJobFiles(job, problem)) {
    std::fprintf(stderr, "kv5300 job: %s\n", problem.c_str());
    return 1;
  }
  // Reached only when every file matched, so the lines below can state the match without testing
  // again.
  std::printf("%s: %s, %d baud, verify %s, SHA-256 %s\n", job.path.c_str(), job.model.c_str(), job.baud,
              job.verify.c_str(), job.sha256.c_str());
  for (const records::PinnedFile& file : job.files) {
    std::printf("  %-8s %s (%llu bytes) matches\n", file.label.c_str(), file.path.c_str(),
                static_cast<unsigned long long>(file.size));
  }
  return 0;
}

}  // namespace

// SplitAreaCommand returns a status of 0 or more when it has dealt with the call itself; a
// negative one means that command and after are ready for the dispatch below.
int RunJobCommand(const command_line::Arguments& arguments) {
  std::string command;
  command_line::Arguments after;
  if (const int status = command_line::SplitAreaCommand(arguments, "job", JobUsage, command, after); status >= 0)
    return status;
  if (command == "create") return RunCreate(after);
  if (command == "check") return RunCheck(after);
  return UsageError(JobUsage, "unknown command '" + command + "'");
}
