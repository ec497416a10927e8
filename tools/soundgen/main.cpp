// soundgen: renders every clip of the game into a folder of Ogg Vorbis files.
//
//   soundgen [--wav] OUT_DIR [NAME...]
//
// Writes OUT_DIR/NAME.ogg (NAME.wav with --wav) for every clip (or only the named ones) and prints
// one line per clip: length, peak, active RMS, and how much shaping the
// loudness rule needed. A clip that misses the loudness rule is still written,
// with a warning (tests/sound fails on it); a clip that cannot be rendered or
// written at all makes the run exit with 1.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <string>

#include "tools/soundgen/clips.h"
#include "tools/soundgen/ogg.h"
#include "tools/soundgen/wav.h"

namespace soundgen {

// Shared loudness of every clip (active RMS, dBFS). With peaks at -1 dBFS
// this asks for a peak-to-RMS ratio of 10 dB: about that of the noise beds
// and the music; peaky one-shots are compressed towards it, dense ones are
// given a quicker decay.
constexpr double kTargetRmsDb = -11.0;

const std::vector<ClipRecipe>& Recipes() {
  static const std::vector<ClipRecipe> recipes = {
      {"gameplay_music", ClipKind::Loop, "cheerful 32 s C-major loop: marimba/bell tune, plucks, pad, soft beat",
       RenderMusic},
      {"button_click", ClipKind::OneShot, "soft wooden tock", RenderButtonClick},
      {"button_click2", ClipKind::OneShot, "lighter, higher tik for arrows and menu items", RenderButtonClick2},
      {"pop_up_show", ClipKind::OneShot, "rising bloop with a little bell", RenderPopUpShow},
      {"pop_up_hide", ClipKind::OneShot, "falling bloop with an air puff", RenderPopUpHide},
      {"show_cup", ClipKind::OneShot, "upward swoosh landing on a two-note ding", RenderShowCup},
      {"fill_cup", ClipKind::Loop, "slush pouring into the cup: grainy stream with gloops", RenderFillCup},
      {"empty_flavor", ClipKind::OneShot, "gentle two-note uh-oh", RenderEmptyFlavor},
      {"action_completed", ClipKind::OneShot, "celebration jingle: arpeggio up to a chord with sparkles",
       RenderActionCompleted},
      {"decoration", ClipKind::OneShot, "bouncy plip of a topping landing", RenderDecoration},
      {"straw", ClipKind::OneShot, "plastic snap and an upward zwip", RenderStraw},
      {"drink_slush", ClipKind::Loop, "slurping through a straw, five sips per loop", RenderDrinkSlush},
      {"camera_sound", ClipKind::OneShot, "toy camera shutter, two soft clicks", RenderCameraSound},
      {"mold_selected", ClipKind::OneShot, "two-note mallet bling", RenderMoldSelected},
      {"water_sound", ClipKind::Loop, "water pouring from a pitcher, full of small bubbles", RenderWater},
      {"show_freezer", ClipKind::OneShot, "freezer glides in: air swell and a soft bump", RenderShowFreezer},
      {"freezer_door_open", ClipKind::OneShot, "seal pops open, cold puff, frosty twinkle", RenderFreezerDoorOpen},
      {"freezer_door_close", ClipKind::OneShot, "padded thud and latch click", RenderFreezerDoorClose},
      {"freezer_on_sound", ClipKind::Loop, "cosy freezer hum with frosty twinkles", RenderFreezerOn},
      {"knife_cut_sound", ClipKind::OneShot, "short swish ending in a board knock", RenderKnifeCut},
      {"insert_ice", ClipKind::OneShot, "ice cubes clinking into the blender jar", RenderInsertIce},
      {"insert_fruit", ClipKind::OneShot, "juicy plops of fruit pieces", RenderInsertFruit},
      {"blender", ClipKind::Loop, "toy blender: wobbling motor hum and churning ice", RenderBlender},
      {"fill_flavor", ClipKind::Loop, "thick slush filling a container: low and gloopy", RenderFillFlavor},
  };
  return recipes;
}

}  // namespace soundgen

int main(int argc, char** argv) {
  using namespace soundgen;
  constexpr const char* kUsage =
      "usage: soundgen [--wav] OUT_DIR [NAME...]\n"
      "  writes the game's clips (or only the NAMEd ones) as Ogg Vorbis files into OUT_DIR\n"
      "  --wav  16-bit PCM WAV files instead (to listen to or inspect the uncoded signal)\n";
  // A flag is never an output folder: "--help" must not become ./--help/.
  bool wav = false;
  std::vector<char*> args = {argv[0]};
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--wav") {
      wav = true;
      continue;
    }
    args.push_back(argv[i]);
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "soundgen: unknown flag %s\n%s", a.c_str(), kUsage);
      return 2;
    }
  }
  argc = static_cast<int>(args.size());
  argv = args.data();
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::filesystem::path outDir = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(outDir, ec);
  if (ec) {
    std::fprintf(stderr, "soundgen: cannot create %s: %s\n", outDir.c_str(), ec.message().c_str());
    return 1;
  }
  std::vector<std::string> only(argv + 2, argv + argc);
  for (const std::string& name : only) {
    const auto& all = Recipes();
    if (std::none_of(all.begin(), all.end(), [&](const ClipRecipe& r) { return name == r.name; })) {
      std::fprintf(stderr, "soundgen: no clip named '%s'\n", name.c_str());
      return 1;
    }
  }

  const auto start = std::chrono::steady_clock::now();
  // Clips are independent (each recipe owns its seeded random source), so
  // they render in parallel; results are reported in recipe order.
  struct Result {
    const ClipRecipe* recipe;
    std::future<std::pair<Buffer, MasterReport>> job;
  };
  std::vector<Result> results;
  for (const ClipRecipe& r : Recipes()) {
    if (!only.empty() && std::find(only.begin(), only.end(), r.name) == only.end()) continue;
    results.push_back({&r, std::async(std::launch::async, [&r] {
                         Buffer b = r.render();
                         // Music keeps its downbeat: a few milliseconds of slack for the seam.
                         const int rotateSearch = std::string(r.name) == "gameplay_music" ? Samples(0.02) : 0;
                         MasterReport rep = Master(b, r.kind, kTargetRmsDb, rotateSearch);
                         return std::make_pair(std::move(b), rep);
                       })});
  }
  bool ok = true;
  double rmsLo = 1e9, rmsHi = -1e9;
  std::printf("%-20s %6s %8s %8s %9s %5s %6s\n", "clip", "sec", "peak dB", "rms dB", "raw crest", "comp", "decay");
  for (Result& res : results) {
    const ClipRecipe& r = *res.recipe;
    auto [b, rep] = res.job.get();
    std::printf("%-20s %6.2f %8.2f %8.2f %9.2f %5d %6.3f\n", r.name, b.size() / double(kRate), rep.peakDb,
                rep.rmsDb, rep.rawCrestDb, rep.compressPasses, rep.shapedTau);
    if (!rep.error.empty()) {
      std::fprintf(stderr, "soundgen: warning: %s: %s\n", r.name, rep.error.c_str());
      if (rep.fatal) {
        ok = false;
        continue;
      }
    }
    rmsLo = std::min(rmsLo, rep.rmsDb);
    rmsHi = std::max(rmsHi, rep.rmsDb);
    const std::string path = (outDir / (std::string(r.name) + (wav ? ".wav" : ".ogg"))).string();
    if (std::string err = wav ? WriteWav(path, b) : WriteOggVorbis(path, b); !err.empty()) {
      std::fprintf(stderr, "soundgen: %s\n", err.c_str());
      ok = false;
    }
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("active RMS spread %.2f dB, %.0f ms\n", rmsHi - rmsLo, ms);
  if (rmsHi - rmsLo > 3.0) {
    std::fprintf(stderr, "soundgen: warning: loudness spread %.2f dB is over 3 dB\n", rmsHi - rmsLo);
  }
  return ok ? 0 : 1;
}
