#pragma once
// Autoplay plans: what the bot does, as data. A plan is
// tools/autoplay/NAME.json (found next to the assets folder, i.e. the
// assets root's parent, which is the source tree in a development build).
// Its format (steps, "${name}" choices, paths and points, timeouts) is
// tools/autoplay/README.md. Parsing checks everything up front (unknown
// actions, unknown or mistyped keys, a missing target, included plans that
// are missing or include themselves), so a plan that loads never fails for a
// typo halfway through.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace autoplay {

constexpr double kDefaultTimeout = 20.0;  // unscaled seconds a waiting step may take

// Where a gesture starts or ends: an object path or a point of the view.
struct Spot {
  std::string path;          // empty: use point
  eng::Vec2 point{0.5f, 0.5f};
  bool empty() const { return path.empty() && !hasPoint; }
  bool hasPoint = false;
  std::string Describe() const;
};

struct Step {
  enum class Kind { WaitScene, WaitVisible, WaitHidden, Tap, Hold, Drag, Back, Wait, Repeat, Log, Choose, ScrollTo, Background, Foreground };
  Kind kind = Kind::Wait;
  std::string scene;          // WaitScene; Repeat: untilScene
  std::vector<Spot> spots;    // Tap/Hold/WaitVisible/WaitHidden: targets; Drag: from, to; ScrollTo: target, view
  double seconds = 0.0;       // Hold, Drag, Wait; ScrollTo: one swipe
  int times = 0;              // Repeat: 0 = no bound (untilScene given)
  double timeout = kDefaultTimeout;
  bool optional = false;
  bool reachable = false;     // WaitVisible: also reachable by a finger (nothing covers it)
  std::string text;           // Log; Choose: the name
  std::vector<std::string> choices;  // Choose
  std::vector<Step> body;     // Repeat (included plans are spliced in at load)
  std::string where;          // "home.json step 4" for messages

  // One line naming the step: "tap HomeScene/Canvas/Play".
  std::string Describe() const;
};

// The picks of `choose` steps, by name.
using Choices = std::map<std::string, std::string>;
// `text` with every "${name}" replaced by its pick (names not in `picks`
// stay as they are; the loader makes sure that cannot happen in a plan).
std::string Substitute(const std::string& text, const Choices& picks);
// The index a choose step over `count` entries takes for `seed`.
size_t ChoiceIndex(uint64_t seed, size_t count);

struct Plan {
  std::string name;
  std::string description;
  std::vector<Step> steps;
};

// Where the plan NAME lives (tools/autoplay/NAME.json); a NAME ending in
// ".json" is taken as a file path as it is.
std::string PlanPath(const std::string& name);
// Folder of the plans: the assets root's parent + "/tools/autoplay".
std::string PlanFolder();

// Loads a plan by name; on failure returns nullopt with one line in err
// naming the file and the step.
std::optional<Plan> LoadPlan(const std::string& name, std::string& err);
// Parses plan text; fileName is used in messages and includes are looked up
// by name as LoadPlan does.
std::optional<Plan> ParsePlan(const std::string& fileName, const std::string& text, std::string& err);

}  // namespace autoplay
