// kv5300: the command-line companion of the KV5300 tools; dispatches to its areas.
#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "dialogs/message_box.h"
#include "platform/command_arguments.h"
#include "platform/console.h"

namespace {

// Starts the program and routes it to one area. main first sets up the streams, the console and
// the message boxes, then replaces argv with arguments converted by the platform layer, and
// finally compares the first word with the known areas. Each area's function receives the words
// after its name, and its return value becomes the exit status. PrintUsage takes its stream as a
// parameter because requested help goes to standard output, while a missing or unknown area prints
// it to standard error with status 2.
void PrintUsage(std::FILE* to) {
  std::fputs("Usage: kv5300 AREA COMMAND [options]\n"
             "\n"
             "Areas:\n"
             "  config   read and write the printer's feature registers\n"
             "  logo     convert logo print files into LOGO.HEX\n"
             "  flash    program Intel HEX files into the printer's flash; flash check, flash info:\n"
             "           what it holds, changing nothing\n"
             "  job      make and check a production line's job (the files it programs)\n"
             "  records  list and sum up the records of programming attempts\n"
             "\n"
             "kv5300 AREA --help shows the commands of an area; kv5300 --version the version.\n",
             to);
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before anything is printed, so every later message passes through streams already set
  // up.
  platform::WriteStandardStreamsAsBytes();
  platform::ShowConsoleOutputAsUtf8();
  dialogs::SetApplicationTitle("kv5300");
  // Static, so the installed pointer stays valid until the program exits, even after main has
  // returned.
  static dialogs::StderrMessageBoxes boxes;
  dialogs::InstallMessageBoxes(&boxes);

  // Text is UTF-8 from here on (on POSIX: argv's bytes as given, which a file name that is not UTF-8
  // keeps on its way to open()).
  std::vector<std::string> arguments;
  if (!platform::CommandArguments(argc, argv, arguments)) {
    std::fputs("kv5300: an argument is not valid Unicode\n", stderr);
    return 2;
  }
  std::vector<char*> pointers;
  // The pointers refer into the strings of arguments, which must not be changed or resized from
  // here on.
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  // Ends the array with a null pointer as argv does; argc is taken from arguments and so leaves it
  // out.
  pointers.push_back(nullptr);
  argc = static_cast<int>(arguments.size());
  argv = pointers.data();

  if (argc < 2) {
    PrintUsage(stderr);
    return 2;
  }
  const std::string area = argv[1];
  if (area == "--help" || area == "-h" || area == "help") {
    PrintUsage(stdout);
    return 0;
  }
  if (area == "--version") {
    std::printf("kv5300 %s\n", KV5300_VERSION);
    return 0;
  }
  // Each area takes the arguments after its name.
  if (area == "config") return RunConfigCommand(command_line::ArgumentsOf(argc, argv, 2));
  if (area == "logo") return RunLogoCommand(command_line::ArgumentsOf(argc, argv, 2));
  if (area == "flash") {
    const command_line::Arguments rest = command_line::ArgumentsOf(argc, argv, 2);
    // Only the first word after flash is compared, so check or info behind an option goes to
    // RunFlashCommand. The word stays in rest, which lets RunFlashLookCommand tell the two apart.
    if (!rest.empty() && (rest.front() == "check" || rest.front() == "info")) return RunFlashLookCommand(rest);
    return RunFlashCommand(rest);
  }
  if (area == "job") return RunJobCommand(command_line::ArgumentsOf(argc, argv, 2));
  if (area == "records") return RunRecordsCommand(command_line::ArgumentsOf(argc, argv, 2));
  std::fprintf(stderr, "kv5300: unknown area '%s'\n\n", area.c_str());
  PrintUsage(stderr);
  return 2;
}
