// kv5300: the command-line companion of the KV5300 tools; dispatches to its areas.
#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

#include "cli/commands.h"
#include "cli/path_argument.h"
#include "dialogs/message_box.h"

namespace {

void PrintUsage(std::FILE* to) {
  std::fputs("Usage: kv5300 AREA COMMAND [options]\n"
             "\n"
             "Areas:\n"
             "  config   read and write the printer's feature registers\n"
             "  logo     convert logo print files into LOGO.HEX\n"
             "  flash    program Intel HEX files into the printer's flash\n"
             "\n"
             "kv5300 AREA --help shows the commands of an area; kv5300 --version the version.\n",
             to);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("kv5300");
  dialogs::SetApplicationTitle("kv5300");
  static dialogs::StderrMessageBoxes boxes;
  dialogs::InstallMessageBoxes(&boxes);

  // Not QCoreApplication::arguments(): file names that are not UTF-8 must keep their bytes.
  QStringList arguments = ArgumentsOf(argc, argv);
  if (arguments.size() < 2) {
    PrintUsage(stderr);
    return 2;
  }
  const QString& area = arguments.at(1);
  if (area == "--help" || area == "-h" || area == "help") {
    PrintUsage(stdout);
    return 0;
  }
  if (area == "--version") {
    std::printf("kv5300 %s\n", KV5300_VERSION);
    return 0;
  }
  // Each area sees "kv5300 AREA" as its program name, then its own arguments.
  QStringList rest = arguments.mid(2);
  rest.prepend("kv5300 " + area);
  if (area == "config") return RunConfigCommand(rest);
  if (area == "logo") return RunLogoCommand(rest);
  if (area == "flash") return RunFlashCommand(rest);
  std::fprintf(stderr, "kv5300: unknown area '%s'\n\n", PathBytes(area).c_str());
  PrintUsage(stderr);
  return 2;
}
