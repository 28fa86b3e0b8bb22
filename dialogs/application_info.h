// The program as the system is told about it: what a toolkit's application set-up takes.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace dialogs {

struct ApplicationInfo {
  std::string name;  // also the title of application boxes (ApplicationTitle)
  std::string version;
  std::string organization;  // empty for none
  int iconResource = 0;      // the program's icon among its resources
  // Further version texts ("FileDescription", "Comments"…), for whoever asks the application.
  std::vector<std::pair<std::string, std::string>> properties;
};

}  // namespace dialogs
