// The console program's command line: options, then models and folders.
#pragma once

#include <string>
#include <vector>

namespace talvorin {

struct ConsoleOptions {
  bool help = false;
  bool version = false;
  bool quiet = false;                 // print only problems
  int jobs = 0;                       // conversions at once; 0: one per core when there are several models
  std::string outputFolder;           // empty: each model file beside its input
  std::string reportFile;             // empty: no report
  int shard = 0;                      // with shards: which part of the model list, 1 to shards
  int shards = 0;                     // 0: the whole list
  std::vector<std::string> operands;  // models and folders, in the order given
  std::string error;                  // a usage error, said in a line; nothing is converted then
};

[[nodiscard]] ConsoleOptions ParseConsoleOptions(int argc, const char* const* argv);

// The usage text, which ends with the model files this build reads.
[[nodiscard]] std::string ConsoleUsage();

}  // namespace talvorin
