#include <cstdio>
#include <string>
#include <vector>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "app/data_check.h"
#include "app/options.h"
#include "app/runner.h"

int main(int argc, char** argv) {
#if defined(__GLIBC__)
  // Pictures (hundreds of KiB to tens of MiB) are mapped on their own and
  // unmapped when freed. glibc would raise this threshold to the largest
  // block freed so far, and every picture below it would then come from the
  // heap, whose freed pages stay resident: fixing it keeps the resident size
  // near what is in use.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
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
