// The kv5300 command's areas; each takes the arguments after its own name and returns the exit status
// (0 done, 1 the printer, file or line failed, 2 usage).
#pragma once

#include <QStringList>

int RunConfigCommand(const QStringList& arguments);
int RunLogoCommand(const QStringList& arguments);
int RunFlashCommand(const QStringList& arguments);
