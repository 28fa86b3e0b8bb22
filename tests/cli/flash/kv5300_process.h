// Test helper: the kv5300 program run as a child process, its output gathered from files.
#pragma once

#include <string>
#include <vector>

#include "tests/support/child_program.h"

namespace cli_test {

using testing_support::ProgramRun;

inline std::string Slurp(const std::string& path) { return testing_support::FileText(path); }

inline std::string Kv5300Program() { return std::string(KV5300_BIN_DIR) + "/kv5300"; }

// Starts kv5300 (or the program named) with the arguments and this process's environment changed by
// the "NAME=value" entries given.
class Kv5300Process : public testing_support::ChildProgram {
 public:
  // With ownGroup, the program leads a process group of its own, which SignalGroup reaches as a
  // terminal's Ctrl-C reaches its foreground group.
  explicit Kv5300Process(const std::vector<std::string>& args, const std::string& program = Kv5300Program(),
                         const std::vector<std::string>& environment = {}, bool ownGroup = false)
      : ChildProgram(WithProgram(program, args), Options(environment, ownGroup)) {}

 private:
  static std::vector<std::string> WithProgram(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    return all;
  }
  static testing_support::ChildOptions Options(const std::vector<std::string>& environment, bool ownGroup) {
    testing_support::ChildOptions options;
    options.environment = environment;
    options.ownGroup = ownGroup;
    return options;
  }
};

inline ProgramRun Kv5300(const std::vector<std::string>& args) { return Kv5300Process(args).Wait(); }

}  // namespace cli_test
