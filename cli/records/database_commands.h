// kv5300 records init-db and push, and the database behind list and summary --from.
#pragma once

#include <string>

#include "cli/command_line.h"

namespace records_cli {

// The connection string the user named, with the password from KV5300_DB_PASSWORD or asked for
// without echo (askPassword); one with a password of its own is refused: a command line is seen by
// every user of the machine. False with problem set.
bool DatabaseConnection(const std::string& given, bool askPassword, std::string& connection, std::string& problem);

int RunInitDb(const command_line::Arguments& arguments);
int RunPush(const command_line::Arguments& arguments);

}  // namespace records_cli
