// kv5300 logo: converts logo print files into LOGO.HEX through the flash tool's Convert Logos steps,
// on an in-memory panel with the window's control ids.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/path_argument.h"
#include "dialogs/memory_panel.h"
#include "dialogs/message_box.h"
#include "dialogs/posting.h"
#include "flash_tool/handlers/isp_handlers.h"
#include "flash_tool/handlers/isp_lists.h"
#include "flash_tool/isp_control_ids.h"
#include "flash_tool/job_messages.h"
#include "isp/model_codes.h"

namespace {

// Converts logo files without a window by driving the flash tool's own handlers. RunLogoCommand
// picks the command, and RunConvert checks the arguments, fills an in-memory panel as a user would
// fill the window, and starts the conversion. The handlers report back through a message queue, so
// RunConvert waits for the end message, lets OnJobDone evaluate it, and prints the resulting path.
// The status is 0 for a finished conversion, 1 for one that started but did not complete, and 2
// for wrong arguments or a refused start.
constexpr char LogoUsage[] = "Usage: kv5300 logo COMMAND [options]\n"
                             "\n"
                             "Commands:\n"
                             "  convert   convert up to three logo print files into LOGO.HEX\n"
                             "\n"
                             "kv5300 logo COMMAND --help shows the options of a command.\n";

constexpr char ConvertUsage[] =
    "Usage: kv5300 logo convert [--model KV5310|KV5320] LOGO1 [LOGO2 [LOGO3]]\n"
    "\n"
    "Converts the logo print files into one headers image, LOGO.HEX, written in the folder of LOGO1,\n"
    "and prints its path. An empty argument (\"\") leaves its slot empty, so LOGO1 and LOGO3 can be\n"
    "given without LOGO2.\n"
    "\n"
    "Options:\n"
    "  --model MODEL   printer model, KV5310 (default) or KV5320; it chooses the image's address\n"
    "  -h, --help      shows this help\n";

int UsageError(const char* usage, const std::string& message) {
  std::fprintf(stderr, "kv5300 logo: %s\n\n%s", message.c_str(), usage);
  return 2;
}

// A path as the window's Browse would give it: absolute and clean, its bytes as given; "" stays empty.
std::string SlotPath(const std::string& argument) { return AbsolutePathBytes(argument); }

int RunConvert(const command_line::Arguments& arguments) {
  command_line::Command parser;
  std::string modelName = "KV5310";
  bool help = false;
  std::vector<std::string> logos;
  parser.add_option("--model", modelName)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  parser.add_flag("-h,--help", help);
  // Logo files are positional, and their position decides the slot.
  parser.add_option("logos", logos);
  std::string problem;
  if (!command_line::Parse(parser, arguments, problem)) return UsageError(ConvertUsage, problem);
  if (help) {
    std::fputs(ConvertUsage, stdout);
    return 0;
  }
  if (logos.empty()) return UsageError(ConvertUsage, "convert needs at least LOGO1");
  // This limit also keeps the index into the three-element logoIds within bounds.
  if (logos.size() > 3) return UsageError(ConvertUsage, "convert takes at most three logo files");
  const std::optional<isp::ModelCode> model = isp::ModelCodeFromName(modelName);
  if (!model) return UsageError(ConvertUsage, "unknown model '" + modelName + "' (KV5310 or KV5320)");

  dialogs::MemoryPanel panel;
  const int logoIds[] = {IspControlId::Logo1, IspControlId::Logo2, IspControlId::Logo3};
  // An empty argument still takes up its position: with A "" C, slot 1 gets A, slot 2 stays empty
  // and slot 3 gets C.
  for (std::size_t i = 0; i < logos.size(); ++i) panel.SetText(logoIds[i], SlotPath(logos[i]));
  FillIspLists(panel);
  // Selected after FillIspLists, because an index only means something once the list has its
  // entries.
  panel.SetListSelection(IspControlId::Model, ModelIndex(*model));

  // The window's state and handlers on an in-memory panel: Convert Logos, then the end message.
  dialogs::MessageQueue window;
  IspWindowState state;
  // The queue is declared before state, so it is destroyed after it and this pointer stays valid
  // for the whole life of state.
  state.logo.window = &window;
  // A refused conversion has shown its box; like a usage error, nothing was converted.
  if (!OnConvertLogos(panel, state)) return 2;

  // Take can come back empty, and other messages can arrive first; the loop drops both and goes on
  // until WM_JOB_DONE is there.
  std::optional<dialogs::PostedMessage> done;
  while (!done || done->message != WM_JOB_DONE) done = window.Take(1000);
  const JobOutcome end = OnJobDone(panel, state, done->wParam);
  // The workers are waited for on both outcomes, before the return ends the life of the panel,
  // state and queue on this stack frame.
  WaitForIspWorkers(state);
  if (!end.completed) return 1;
  std::printf("%s\n", end.logoHexPath.c_str());
  return 0;
}

}  // namespace

int RunLogoCommand(const command_line::Arguments& arguments) {
  std::string command;
  command_line::Arguments after;
  if (const int status = command_line::SplitAreaCommand(arguments, "logo", LogoUsage, command, after); status >= 0)
    return status;
  if (command == "convert") return RunConvert(after);
  return UsageError(LogoUsage, "unknown command '" + command + "'");
}
