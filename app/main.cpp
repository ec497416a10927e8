/*
 * Turns the arguments into options, then either checks a data directory or runs the game; exit
 * code 2 marks bad arguments and 1 a check that found problems.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "app/data_check.h"
#include "app/options.h"
#include "app/runner.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  RunOptions options;
  std::string err;
  if (!ParseOptions(args, options, err)) {
    std::fprintf(stderr, "slush: %s\n%s", err.c_str(), UsageText());
    return 2;
  }
  if (!options.checkData.empty()) {
    DataCheck c = CheckDataDir(options.checkData);
    std::fputs(DescribeDataCheck(options.checkData, c).c_str(), stdout);
    return c.ok() ? 0 : 1;
  }
  return RunGame(options);
}
