#pragma once
// The game's command line.
#include <cstdint>
#include <string>
#include <vector>

struct RunOptions {
  bool headless = false;
  double fixedDt = 0.0;          // 0: real time
  double seconds = 0.0;          // 0: until quit; else stop after this many unscaled seconds
  std::string dataDir;           // empty: the user's data directory
  std::string channel;           // empty: publisher test mode ("none")
  std::string autoplay;          // bot plan, empty: none
  int events = 0;                // monkey plan: number of events
  std::string screenshotDir;
  double screenshotEvery = 0.0;  // 0: off
  bool logScenes = false;
  std::string scene;             // empty: the launch sequence
  bool stats = false;
  bool verbose = false;          // debug lines too (the monkey's events)
  uint64_t seed = 0;
  bool seedSet = false;
  int width = 540, height = 960;  // window size in pixels
  std::string checkData;         // non-empty: check this data directory and exit (no game)
};

// Parses argv. On a bad flag or value returns false with a message in err.
bool ParseOptions(const std::vector<std::string>& args, RunOptions& out, std::string& err);
const char* UsageText();
