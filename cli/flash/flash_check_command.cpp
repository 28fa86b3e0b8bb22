// kv5300 flash check and kv5300 flash info: what a unit holds, asked of its bootloader without
// erasing or writing anything.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/path_argument.h"
#include "isp/hex_image.h"
#include "isp/kv5300isp.h"
#include "isp/model_codes.h"
#include "isp/programming_session.h"
#include "isp/target_model.h"
#include "platform/interrupts.h"
#include "platform/port_names.h"

namespace {

// The port line is chosen by #ifdef between adjacent string literals, so each platform compiles
// one array with one --port entry. The exit statuses named at its end are a contract with scripts:
// they have to stay in step with ExitDiffers and with the values that Usage and Failed return.
constexpr char CheckHelp[] =
    "Usage: kv5300 flash check [options] FILE...\n"
    "Connects to the printer's bootloader (DIP switch 1 down) and reads back the ranges that each\n"
    "Intel HEX file gives, erasing and writing nothing; says for each file whether the flash holds it,\n"
    "or the first address that differs. The first 64 bytes (0x00-0x3F) are not checked: while the\n"
    "bootloader runs they show its own vectors.\n"
    "\n"
    "Options:\n"
    "  -h, --help          Displays this help.\n"
#ifdef _WIN32
    "  --port <1-4|COMn|PATH>  COM port 1-4, any COMn, or the path of a serial device (default 1).\n"
#else
    "  --port <1-4|PATH>   COM port 1-4, or the path of a serial device (default 1).\n"
#endif
    "  --baud <BAUD>       9600, 19200, 38400, 57600, 115200 or 230400 (default 38400).\n"
    "  --model <MODEL>     KV5310 or KV5320 (default KV5310).\n"
    "  --json              One JSON object on stdout instead of text.\n"
    "\n"
    "Exit status: 0 every file holds, 3 a file differs, 1 the check could not be made (port,\n"
    "controller, file), 2 a bad command line.\n";

constexpr char InfoHelp[] =
    "Usage: kv5300 flash info [options]\n"
    "Connects to the printer's bootloader (DIP switch 1 down), of either model, and shows its part id\n"
    "and model, the bootloader's version and which sectors are blank (the bootloader's blank check),\n"
    "erasing and writing nothing.\n"
    "\n"
    "Options:\n"
    "  -h, --help          Displays this help.\n"
#ifdef _WIN32
    "  --port <1-4|COMn|PATH>  COM port 1-4, any COMn, or the path of a serial device (default 1).\n"
#else
    "  --port <1-4|PATH>   COM port 1-4, or the path of a serial device (default 1).\n"
#endif
    "  --baud <BAUD>       9600, 19200, 38400, 57600, 115200 or 230400 (default 38400).\n"
    "  --json              One JSON object on stdout instead of text.\n"
    "\n"
    "Exit status: 0 shown, 1 the controller could not be asked (port, controller), 2 a bad command line.\n";

// Kept apart from 1 and 2, so a script can tell a flash that differs from a check that never took
// place.
constexpr int ExitDiffers = 3;

void OnInterrupt() { Kv5300Isp_Cancel(); }

// Prints to stderr and hands back the exit status, so that a caller can refuse a command line in
// one statement: return Usage(...).
int Usage(const std::string& command, const std::string& message) {
  std::fprintf(stderr, "kv5300 flash %s: %s\nTry 'kv5300 flash %s --help'.\n", command.c_str(), message.c_str(),
               command.c_str());
  return 2;
}

// Pads to at least five hex digits, so 64 becomes 0x00040. A larger value simply gets longer:
// eight digits with the prefix and the terminating zero take 11 of the 16 bytes.
std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%05X", value);
  return text;
}

// What both commands share on their command line: the port and the line.
struct Line {
  // The port stays as typed because the JSON output repeats it; comPort is what the library is
  // given, and for a path the two differ.
  std::string port = "1";
  std::int32_t comPort = 1;
  std::int32_t baud = 38400;
  bool json = false;
};

// Names the port to the library: a number as it is, a path as COM1 of this process.
bool NamePort(Line& line, const std::string& command, int& status) {
  const bool number = line.port == "1" || line.port == "2" || line.port == "3" || line.port == "4";
  if (!number && !platform::NamesDevice(line.port)) {
    status = Usage(command, "--port must be 1 to 4 or a device path, not '" + line.port + "'");
    return false;
  }
  // "3" gives 3, while a path such as /dev/ttyUSB0 gives 1, the slot whose path the next step
  // replaces. Both steps have to come before the connect call, which is handed comPort alone.
  line.comPort = number ? line.port[0] - '0' : 1;
  if (!number && Kv5300Isp_SetPortPath(1, line.port.c_str()) != 1) {
    status = Usage(command, "--port path longer than 999 characters");
    return false;
  }
  return true;
}

// Takes plain digits only, so "+38400" and " 38400" are refused here. The limit of 7 characters
// keeps the number at or below 9999999, which std::stoi can hold without throwing. An unsupported
// rate such as 12345 is still stored in line.baud before the result turns false, so a caller must
// not go on with the line after a refusal.
bool ReadBaud(const std::string& text, Line& line) {
  if (text.empty() || text.size() > 7 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  line.baud = std::stoi(text);
  return isp::IsSupportedBaudRate(line.baud);
}

// The options both commands take, besides their own.
void AddLineOptions(command_line::Command& parser, Line& line, std::string& baud, bool& help) {
  // An option given twice is not an error: the last value counts, so a script's defaults can be
  // overridden by appending to its command line.
  const auto last = CLI::MultiOptionPolicy::TakeLast;
  parser.add_flag("-h,--help", help);
  parser.add_option("--port", line.port)->multi_option_policy(last);
  parser.add_option("--baud", baud)->multi_option_policy(last);
  parser.add_flag("--json", line.json);
}

// Checks the baud rate and names the port; false with the exit status of a bad command line.
bool TakeLine(const std::string& command, const std::string& baud, Line& line, int& status) {
  // The rate comes first because NamePort may change the library's state by setting a port path; a
  // bad rate is refused before that happens.
  if (!ReadBaud(baud, line)) {
    status = Usage(command, "--baud must be 9600, 19200, 38400, 57600, 115200 or 230400");
    return false;
  }
  return NamePort(line, command, status);
}

// A failure of the library: on stderr, or as the JSON object's "failure".
int Failed(const std::string& command, const Line& line, nlohmann::json& out, const char* stage,
           const Kv5300IspResult& result) {
  // In JSON the failure is added to whatever the caller has gathered so far, so a check that
  // breaks off at the third file still reports the first two under "files". The return value is
  // the exit status for a command that could not be carried out, which callers pass straight on.
  if (line.json) {
    out["failure"] = {{"stage", stage}, {"status", result.status}, {"detail", result.detail}};
    std::printf("%s\n", out.dump().c_str());
  } else {
    std::fprintf(stderr, "kv5300 flash %s: %s failed (status %d): %s\n", command.c_str(), stage, result.status,
                 result.detail);
  }
  return 1;
}

// Works in three stages: the command line, then all files, then the port. Everything that can be
// refused without the printer is refused before the connection is made. Once connected, each way
// out of this function disconnects first.
int RunCheck(const command_line::Arguments& arguments) {
  command_line::Command parser;
  Line line;
  std::string baud = "38400", modelName = "KV5310";
  std::vector<std::string> files;
  bool help = false;
  AddLineOptions(parser, line, baud, help);
  parser.add_option("--model", modelName)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  parser.add_option("files", files);
  std::string problem;
  if (!command_line::Parse(parser, arguments, problem)) return Usage("check", problem);
  // Tested after parsing but before the values are looked at, so --help works even beside a model
  // or baud rate that would be refused.
  if (help) {
    std::fputs(CheckHelp, stdout);
    return 0;
  }
  const std::optional<isp::ModelCode> model = isp::ModelCodeFromName(modelName);
  if (!model) return Usage("check", "--model must be KV5310 or KV5320");
  if (files.empty()) return Usage("check", "name the HEX files to check");
  int status = 0;
  if (!TakeLine("check", baud, line, status)) return status;

  // Every file is read before the port is opened: a bad one costs no connection.
  for (std::string& file : files) {
    // The absolute path replaces the one typed, so the later loop, the JSON and the text lines all
    // use this form.
    file = AbsolutePathBytes(file);
    isp::HexImage image;
    // The model's usableEnd is the bound handed to the reader, which is why the model must be
    // known by now. The image itself is dropped after each turn: only the verdict counts here, and
    // the library is later given the path.
    const isp::HexResult read = isp::ReadHexFile(file, isp::FindModel(*model)->usableEnd, image);
    if (read.error != isp::HexError::None) {
      std::fprintf(stderr, "kv5300 flash check: %s\n", read.detail.c_str());
      return 1;
    }
  }

  const platform::InterruptHandler interrupts(OnInterrupt);
  Kv5300Isp_BeginRun();
  nlohmann::json out = {{"port", line.port}, {"model", isp::ModelName(*model)}, {"unchecked", "0x00-0x3F"}};
  std::uint32_t block[2] = {0, 0};
  const Kv5300IspResult* connected = Kv5300Isp_Connect(12.0, line.comPort, line.baud, *model, 0, 0, 0, 1, 200, 200, 0,
                                                       115200, block);
  // A failed connect returns without a disconnect, unlike the failures further down, which come
  // after a connection was made.
  if (connected->status != 1) return Failed("check", line, out, "connect", *connected);

  int exitStatus = 0;
  out["files"] = nlohmann::json::array();
  for (const std::string& file : files) {
    std::uint32_t differsAt = 0;
    const Kv5300IspResult* checked = Kv5300Isp_CheckFile(file.c_str(), 0, nullptr, nullptr, &differsAt);
    // A verify failure is an answer, not an error: the file is reported as different and the loop
    // goes on to the next one. Other statuses mean that the question itself got no answer, and
    // they end the whole command with status 1, even if an earlier file differed.
    if (checked->status != 1 && checked->status != isp::StatusVerifyFailed) {
      Kv5300Isp_Disconnect();
      return Failed("check", line, out, "check", *checked);
    }
    const bool holds = checked->status == 1;
    nlohmann::json entry = {{"path", file}, {"holds", holds}};
    if (!holds) {
      entry["firstDifference"] = differsAt;
      entry["detail"] = checked->detail;
      // Set and not taken back, so one differing file decides the exit status: holds, differs,
      // holds ends with 3.
      exitStatus = ExitDiffers;
    }
    out["files"].push_back(entry);
    // Text appears file by file as results come in, while JSON waits for the end, because stdout
    // must carry a single object.
    if (!line.json) {
      if (holds) {
        std::printf("%s: holds\n", file.c_str());
      } else {
        std::printf("%s: differs from %s (%s)\n", file.c_str(), Hex(differsAt).c_str(), checked->detail);
      }
    }
  }
  Kv5300Isp_Disconnect();
  if (line.json) {
    std::printf("%s\n", out.dump().c_str());
  } else {
    std::printf("(0x00-0x3F not checked: the bootloader shows its own vectors there)\n");
  }
  return exitStatus;
}

// Sector numbers as runs: "2-14", "0, 1, 5".
std::string Runs(const std::vector<int>& sectors) {
  // Each turn of the loop takes one run from i to j. The list must be ascending for neighbours to
  // be found. With 0, 1, 5 the first turn ends at j = 1 and writes "0, 1", the second writes "5".
  std::string text;
  for (std::size_t i = 0; i < sectors.size();) {
    std::size_t j = i;
    while (j + 1 < sectors.size() && sectors[j + 1] == sectors[j] + 1) ++j;
    if (!text.empty()) text += ", ";
    text += std::to_string(sectors[i]);
    // A dash needs at least three numbers: 2, 3, 4 become "2-4", whereas a run of two is written
    // out as "2, 3".
    if (j > i + 1) {
      text += "-" + std::to_string(sectors[j]);
    } else if (j == i + 1) {
      text += ", " + std::to_string(sectors[j]);
    }
    i = j + 1;
  }
  return text.empty() ? "none" : text;
}

int RunInfo(const command_line::Arguments& arguments) {
  command_line::Command parser;
  Line line;
  std::string baud = "38400";
  std::vector<std::string> words;
  bool help = false;
  AddLineOptions(parser, line, baud, help);
  // This command takes no positional arguments; they are collected only so that the first one can
  // be named in the refusal.
  parser.add_option("words", words);
  std::string problem;
  if (!command_line::Parse(parser, arguments, problem)) return Usage("info", problem);
  if (help) {
    std::fputs(InfoHelp, stdout);
    return 0;
  }
  if (!words.empty()) return Usage("info", "unexpected argument " + words.front());
  int status = 0;
  if (!TakeLine("info", baud, line, status)) return status;

  const platform::InterruptHandler interrupts(OnInterrupt);
  Kv5300Isp_BeginRun();
  nlohmann::json out = {{"port", line.port}};
  // No model is passed, unlike in RunCheck: which one is connected is worked out afterwards from
  // the part id.
  const Kv5300IspResult* connected = Kv5300Isp_ConnectAnyModel(line.comPort, line.baud, 1, 200, 200);
  if (connected->status != 1) return Failed("info", line, out, "connect", *connected);
  std::int32_t partId = 0, major = 0, minor = 0;
  const Kv5300IspResult* info = Kv5300Isp_TargetInfo(&partId, &major, &minor);
  if (info->status != 1) {
    Kv5300Isp_Disconnect();
    return Failed("info", line, out, "version", *info);
  }
  const isp::TargetModel* model = nullptr;
  for (const isp::NamedModel& named : isp::Models) {
    if (isp::FindModel(named.code)->partId == static_cast<std::uint32_t>(partId)) model = isp::FindModel(named.code);
  }
  out["partId"] = partId;
  out["model"] = model->name;
  out["bootloader"] = {{"major", major}, {"minor", minor}};
  out["sectors"] = nlohmann::json::array();
  // Each sector goes into one of these two lists, in the order of the model's table, and the text
  // output shortens both with Runs. The JSON keeps one entry per sector instead.
  std::vector<int> blank, used;
  for (const isp::Sector& sector : model->sectors) {
    std::int32_t isBlank = 0;
    const Kv5300IspResult* checked = Kv5300Isp_BlankCheck(sector.number, &isBlank);
    // One sector that cannot be asked ends the command; the sectors already answered still appear
    // in the JSON beside the failure.
    if (checked->status != 1) {
      Kv5300Isp_Disconnect();
      return Failed("info", line, out, "blank check", *checked);
    }
    (isBlank ? blank : used).push_back(sector.number);
    out["sectors"].push_back(
        {{"sector", sector.number}, {"start", sector.start}, {"size", sector.size}, {"blank", isBlank == 1}});
  }
  Kv5300Isp_Disconnect();
  if (line.json) {
    std::printf("%s\n", out.dump().c_str());
    return 0;
  }
  std::printf("part id: %d (%s)\nbootloader: %d.%d\nblank sectors: %s\nsectors in use: %s\n", partId, model->name,
              major, minor, Runs(blank).c_str(), Runs(used).c_str());
  return 0;
}

}  // namespace

// The first argument must be the subcommand's own word, so the list may not be empty. Any word but
// "check" leads to RunInfo, which leaves it to the caller to pass only the words meant for these
// two commands.
int RunFlashLookCommand(const command_line::Arguments& arguments) {
  const command_line::Arguments rest(arguments.begin() + 1, arguments.end());
  return arguments.front() == "check" ? RunCheck(rest) : RunInfo(rest);
}
