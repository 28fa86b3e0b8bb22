// The kv5300 command's areas; each takes the arguments after its own name and returns the exit status
// (0 done, 1 the printer, file or line failed, 2 usage).
#pragma once

#include "cli/command_line.h"

int RunConfigCommand(const command_line::Arguments& arguments);
int RunLogoCommand(const command_line::Arguments& arguments);
int RunFlashCommand(const command_line::Arguments& arguments);
// kv5300 flash check and kv5300 flash info: arguments from the command's name ("check" or "info") on.
int RunFlashLookCommand(const command_line::Arguments& arguments);
int RunJobCommand(const command_line::Arguments& arguments);
int RunRecordsCommand(const command_line::Arguments& arguments);
