// Paths from the command line. The commands take argv's bytes as they are; for kv5300 flash, which
// still parses with Qt, arguments keep their bytes through QString: Qt decodes argv as UTF-8 and
// replaces what is not, so a file name in another encoding would be lost on its way to open(); here
// each byte that is not part of valid UTF-8 rides in the QString as a lone surrogate U+DC80..U+DCFF
// and comes back unchanged.
#pragma once

#include <QString>
#include <QStringList>

#include <string>

// argv as QStrings, every byte kept.
QStringList ArgumentsOf(int argc, char** argv);

// The bytes of an argument as they were in argv.
std::string PathBytes(const QString& argument);

// The path made absolute against the working folder, with "." and ".." and repeated slashes removed
// by their text (as a file dialog would give it); "" stays empty.
std::string AbsolutePathBytes(const std::string& path);
std::string AbsolutePathBytes(const QString& argument);
