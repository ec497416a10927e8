/*
 * Turns the argument list into a RunOptions, one flag at a time from left to right. Numbers go
 * through two strict parsers that accept a text only if all of it is used, and each flag then
 * checks its own range. The first bad flag or value stops the parse with a message in err; options
 * read before it stay set, so the result is to be used only on success. A repeated flag overwrites
 * its earlier value.
 */
#include "app/options.h"

#include <charconv>
#include <cmath>

namespace {
bool ParseDouble(const std::string& s, double& out) {
  // For an empty text strtod uses nothing and end already points at the terminator, so the test
  // below would accept it as 0.
  if (s.empty()) return false;
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  // "1.5s" fails because end stops at the s; "inf", "nan" and an overflowing "1e999" fail the
  // finite test.
  return end && *end == '\0' && std::isfinite(out);
}
// from_chars skips no spaces and takes no plus sign, and a value too large for T comes back as an
// error. For an unsigned T a minus sign is refused as well, so "-1" is no valid seed.
template <class T>
bool ParseInt(const std::string& s, T& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}
}  // namespace

const char* UsageText() {
  return "usage: slush [options]\n"
         "  --headless             no window; render offscreen with the software renderer\n"
         "  --fixed-dt S           advance every frame by exactly S seconds\n"
         "  --seconds S            stop after S seconds of the run's unscaled clock\n"
         "  --data-dir DIR         where the key-value store and saved pictures live\n"
         "  --channel NAME         publisher channel the desktop stand-in answers (default: test mode)\n"
         "  --autoplay PLAN        the built-in bot plays (PLAN: full, full3 (three play-throughs), monkey)\n"
         "  --events N             number of bot events (monkey)\n"
         "  --screenshot-dir DIR   write a PNG of each scene once it has opened\n"
         "  --screenshot-every S   also write a screenshot every S seconds\n"
         "  --log-scenes           print 'scene NAME t=SECONDS' at each scene change\n"
         "  --scene NAME           start in scene NAME instead of the launch sequence\n"
         "  --stats                at exit print per-scene frame CPU time p50/p99, frames, RSS, texture\n"
         "                         bytes by kind, the RSS each time a scene opened again, peak RSS\n"
         "  --seed N               seed of the random numbers\n"
         "  --verbose              also print debug lines (each monkey event)\n"
         "  --size WxH             window size in pixels (default 540x960)\n"
         "  --check-data DIR       check the store and pictures in DIR, print what is wrong, exit 0/1\n";
}

bool ParseOptions(const std::vector<std::string>& args, RunOptions& o, std::string& err) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Takes the next argument as it stands, even one that begins with dashes, and moves i past it
    // so that the loop goes on with the flag after it.
    auto value = [&](std::string& v) {
      if (i + 1 >= args.size()) {
        err = a + " needs a value";
        return false;
      }
      v = args[++i];
      return true;
    };
    std::string v;
    if (a == "--headless") o.headless = true;
    else if (a == "--log-scenes") o.logScenes = true;
    else if (a == "--stats") o.stats = true;
    else if (a == "--verbose") o.verbose = true;
    else if (a == "--fixed-dt") {
      if (!value(v)) return false;
      // Zero is refused because a fixedDt of 0 already means real time.
      if (!ParseDouble(v, o.fixedDt) || o.fixedDt <= 0.0 || o.fixedDt > 1.0) {
        err = "--fixed-dt wants seconds in (0, 1], not \"" + v + "\"";
        return false;
      }
    } else if (a == "--seconds") {
      if (!value(v)) return false;
      if (!ParseDouble(v, o.seconds) || o.seconds <= 0.0) {
        err = "--seconds wants a positive number, not \"" + v + "\"";
        return false;
      }
    } else if (a == "--screenshot-every") {
      if (!value(v)) return false;
      if (!ParseDouble(v, o.screenshotEvery) || o.screenshotEvery <= 0.0) {
        err = "--screenshot-every wants a positive number, not \"" + v + "\"";
        return false;
      }
    } else if (a == "--seed") {
      if (!value(v)) return false;
      if (!ParseInt(v, o.seed)) {
        err = "--seed wants a non-negative integer, not \"" + v + "\"";
        return false;
      }
      // Tells an explicit "--seed 0" from the default seed, which is 0 too.
      o.seedSet = true;
    } else if (a == "--events") {
      if (!value(v)) return false;
      // events is signed, so "-5" parses and needs its own test, unlike the seed.
      if (!ParseInt(v, o.events) || o.events < 0) {
        err = "--events wants a non-negative integer, not \"" + v + "\"";
        return false;
      }
    } else if (a == "--size") {
      if (!value(v)) return false;
      auto x = v.find('x');
      // For "540x960" x is 3, giving "540" and "960". "540x" fails on its empty height and "1x2x3"
      // on the text left after the 2. Both sides may be 64 to 8192, ends included.
      if (x == std::string::npos || !ParseInt(v.substr(0, x), o.width) || !ParseInt(v.substr(x + 1), o.height) ||
          o.width < 64 || o.height < 64 || o.width > 8192 || o.height > 8192) {
        err = "--size wants WIDTHxHEIGHT in pixels, not \"" + v + "\"";
        return false;
      }
    } else if (a == "--data-dir") {
      if (!value(o.dataDir)) return false;
      // An empty dataDir stands for the default directory, so an empty argument must not pass for
      // a chosen one.
      if (o.dataDir.empty()) { err = "--data-dir needs a directory"; return false; }
    } else if (a == "--channel") {
      if (!value(o.channel)) return false;
      if (o.channel.empty()) { err = "--channel needs a name"; return false; }
    } else if (a == "--autoplay") {
      if (!value(o.autoplay)) return false;
    } else if (a == "--check-data") {
      if (!value(o.checkData)) return false;
      if (o.checkData.empty()) { err = "--check-data needs a directory"; return false; }
    } else if (a == "--screenshot-dir") {
      if (!value(o.screenshotDir)) return false;
    } else if (a == "--scene") {
      if (!value(o.scene)) return false;
      if (o.scene.empty()) { err = "--scene needs a name"; return false; }
    } else {
      err = "unknown option \"" + a + "\"";
      return false;
    }
  }
  return true;
}
