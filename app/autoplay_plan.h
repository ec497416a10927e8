#pragma once
// Autoplay plans: what the bot does, as data. A plan is
// tools/autoplay/NAME.json (found next to the assets folder, i.e. the
// assets root's parent, which is the source tree in a development build):
//
//   { "description": "free text",
//     "timeout": 20,                 default step timeout, unscaled seconds
//     "steps": [ STEP, ... ] }
//
// STEP is an object with "do" naming the action, its own keys, and two keys
// every waiting step takes: "timeout" (unscaled seconds, overrides the
// plan's) and "optional" (true: a timeout logs a line and the plan goes on
// instead of failing).
//
//   {"do": "waitScene", "scene": "HomeScene"}
//   {"do": "waitVisible", "target": PATH}       active, drawn, on screen, settled
//                                                "reachable": true: and a touch would reach it
//   {"do": "waitHidden", "target": PATH}        gone, inactive or off screen
//   {"do": "tap", "target": PATH}               or "point": [fx, fy]
//   {"do": "hold", "target": PATH, "seconds": 2}
//   {"do": "hold", "targets": [PATH, PATH], "seconds": 2}   two fingers at once
//   {"do": "drag", "from": PATH, "to": PATH, "seconds": 0.6}
//                                                "fromPoint" / "toPoint" instead of a path
//   {"do": "back"}                              the back key (Escape)
//   {"do": "wait", "seconds": 1.5}              unscaled seconds
//   {"do": "repeat", "times": 3, "steps": [...]}
//   {"do": "repeat", "untilScene": "HomeScene", "steps": [...]}
//                                                checked before every step of the body;
//                                                "timeout" bounds the whole loop
//   {"do": "plan", "name": "home"}              the steps of another plan, here
//   {"do": "log", "text": "..."}
//   {"do": "choose", "name": "item", "from": ["Item01", "Item02"]}
//                                                sets ${item} to from[seed mod count]
//   {"do": "scrollTo", "target": PATH, "view": PATH, "seconds": 1}
//                                                swipes the scroll view until the target
//                                                stands settled at the view's centre
//
// "${name}" in a path, a scene name or a log text is the value the step
// `choose` gave that name; the loader checks that every name used was
// chosen by an earlier step (an included plan's choices count after it).
// Choices follow --seed alone, so seeds 0..count-1 reach every entry and a
// second process with the same seed picks the same one.
//
// PATH is an object path from a scene root ("Canvas/Buttons/Play"); it may
// start with the scene's name ("HomeScene/Canvas/Buttons/Play"), and is then
// found only while that scene is active. A point is a fraction of the view
// the main camera shows, [0, 0] its lower-left corner, [1, 1] the upper-right.
//
// Parsing checks everything up front (unknown actions, unknown or mistyped
// keys, a missing target, included plans that are missing or include
// themselves), so a plan that loads never fails for a typo halfway through.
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
