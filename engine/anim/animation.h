#pragma once
// Animation clips, animator controllers and the Animator component.
//
// [SECTION] Clip files: assets/anim/NAME.clip.json
//
//   { "length": 1.0,            seconds; default: the last key or event time
//     "loop": true,             default false; a state may override it
//     "curves": [
//       { "path": "",           child path from the animated object ("" itself)
//         "property": "position",     see anim_property.h ("position.y", "SpriteRenderer.color", "sprite")
//         "keys": [ { "t": 0,   "v": [0, 0] },
//                   { "t": 0.5, "v": [0, 2], "ease": "inOut" } ] } ],
//     "events": [ { "t": 0.5, "method": "OnBounce", "arg": 3 } ] }
//
// A key's "ease" says how the value moves from the previous key to this one:
// "linear" (default), "constant" (hold the previous value, jump at this
// key), "in", "out", "inOut" (cubic). Bool and sprite curves always hold.
// Values: a number, [x, y] / [x, y, z], a colour ([r, g, b(, a)] or
// "#RRGGBB(AA)"), true/false, or a sprite name. An event's "arg" is
// optional: a bool, int, number or string.
//
// [SECTION] Controller files: assets/anim/NAME.controller.json
//
//   { "parameters": [ { "name": "open", "type": "bool", "default": false },
//                     { "name": "tap",  "type": "trigger" } ],
//     "defaultState": "Idle",   default: the first state
//     "states": [ { "name": "Idle", "clip": "cup_idle", "loop": true, "speed": 1 } ],
//     "transitions": [
//       { "from": "Idle",       a state name or "any"
//         "to": "Bounce",
//         "conditions": [ { "param": "tap" }, { "param": "open", "equals": true } ],
//         "exitTime": 0.9,      normalized; omitted: no exit time
//         "duration": 0.1,      blend seconds (0: a cut)
//         "canTransitionToSelf": false } ] }   ("any" transitions only)
//
// Bad input: a curve naming an unknown property fails the clip's load; a
// curve whose child or component is missing on the animated object fails
// that clip's binding for that animator. Either gives one error line naming
// the file and the curve; the state then animates nothing.
//
// [SECTION] Timing (the rules of ENGINE.md "Animator", plus our choices)
//
// Each enabled Animator on an active object advances in Phase::Animation by
// deltaTime x speed x state speed (unscaledDeltaTime in unscaled mode). One
// step: (1) a pending Play/CrossFade request enters its state at its start
// time; (2) the state time advances (a state entered in (1) or by the
// first step advances in the same step); (3) events in the passed interval
// fire in time order (the interval includes its start right after entering,
// so an event at 0 fires once on entry; a non-looping clip stops at its end
// and fires an event at the end once; a looping clip fires each event once
// per loop); (4) at most one transition is taken (any-state transitions
// first, then those of the current state, in file order): the new state
// starts at time 0 in the next step and its start events fire now;
// (5) values are written. Conditions are checked after the advance. An exit
// time e on a looping state is met whenever the normalized time passes e+k
// (k = 0, 1, ...); on a non-looping state once normalized time >= e.
// While blending, both states advance and fire events; numeric values mix
// linearly by the blend weight, bools and sprites switch at half way; a
// property only one side animates mixes with its value when the blend began.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/anim_property.h"
#include "engine/core/class_info.h"
#include "engine/core/component.h"
#include "engine/core/fields.h"

namespace eng {

// [SECTION] Clips

enum class AnimEase { Linear, Constant, In, Out, InOut };

struct AnimKey {
  float t = 0.0f;
  AnimValue value;       // value.text points into AnimCurve::texts
  AnimEase ease = AnimEase::Linear;
};

struct AnimCurve {
  std::string path;      // child path from the animated object
  std::string property;  // as written in the file
  AnimPropertyRef prop;
  std::vector<AnimKey> keys;  // sorted by t
  uint8_t mask = 1;           // channels of the bound property it writes (bit i: channel i)
  std::vector<std::unique_ptr<std::string>> texts;  // stable storage for Text keys
  // Value at time t (clamped to the first and last keys).
  AnimValue Evaluate(float t) const;
};

struct AnimEvent {
  float t = 0.0f;
  std::string method;
  NameId methodId = kNoName;
  Value arg;
};

struct AnimClip {
  std::string name;
  std::string fileName;  // for error lines
  float length = 0.0f;
  bool loop = false;
  std::vector<AnimCurve> curves;
  std::vector<AnimEvent> events;  // sorted by t
};
using AnimClipPtr = std::shared_ptr<const AnimClip>;

// [SECTION] Controllers

struct AnimParameter {
  std::string name;
  bool isTrigger = false;
  bool defaultValue = false;
};

struct AnimCondition {
  int param = -1;
  bool equals = true;  // bools; a trigger condition means "is set"
};

struct AnimTransition {
  int from = -1;  // -1: any state
  int to = 0;
  std::vector<AnimCondition> conditions;
  bool hasExitTime = false;
  float exitTime = 0.0f;   // normalized
  float duration = 0.0f;   // blend seconds
  bool canTransitionToSelf = false;
};

struct AnimState {
  std::string name;
  AnimClipPtr clip;  // nullptr: animates nothing (e.g. its clip failed to load)
  bool loop = false;
  float speed = 1.0f;
};

struct AnimController {
  std::string name;
  std::string fileName;
  std::vector<AnimParameter> parameters;
  std::vector<AnimState> states;
  std::vector<AnimTransition> transitions;
  int defaultState = 0;
  int FindState(std::string_view name) const;
  int FindParameter(std::string_view name) const;
};
using AnimControllerPtr = std::shared_ptr<const AnimController>;

// [SECTION] Loading. Clips and controllers are cached by name; failures
// log one line (naming the file and the curve or key) and return nullptr
// (cached too, so a broken file is reported once).
AnimClipPtr LoadAnimClip(std::string_view name);
AnimControllerPtr LoadAnimController(std::string_view name);
// From text (tests, tools); fileName is used in messages.
AnimClipPtr ParseAnimClip(const std::string& fileName, std::string_view text, std::string_view name = {});
AnimControllerPtr ParseAnimController(const std::string& fileName, std::string_view text,
                                      std::string_view name = {});
// Puts an asset in the cache under a name (tests build clips in memory).
void AddAnimClip(std::string name, AnimClipPtr clip);
void AddAnimController(std::string name, AnimControllerPtr controller);
void ClearAnimCache();
// A one-state controller playing clip (looping as the clip says).
AnimControllerPtr MakeSingleClipController(AnimClipPtr clip);

// [SECTION] Animator

enum class AnimatorUpdateMode { Game, Unscaled };

template <>
struct FieldTraits<AnimatorUpdateMode> {
  static std::string TypeName() { return "update mode"; }
  static bool Parse(const nlohmann::json& j, AnimatorUpdateMode& out, FieldContext&, std::string& err);
};

// Scene file fields:
//   { "type": "Animator", "controller": "cup",  (assets/anim/cup.controller.json)
//     "clip": "spin",          alternatively one looping/non-looping clip
//     "speed": 1, "updateMode": "game" | "unscaled" }
class Animator : public Component {
 public:
  ENG_COMPONENT(Animator)
  static void Describe(ClassBuilder<Animator>& c);
  Animator();
  ~Animator() override;

  // Fields (documented defaults).
  std::string controllerName;
  std::string clipName;
  float speed = 1.0f;
  AnimatorUpdateMode updateMode = AnimatorUpdateMode::Game;

  // Uses a controller given in code (replaces the named one); starts over.
  void SetController(AnimControllerPtr controller);
  const AnimController* controller() const { return controller_.get(); }

  // Requests, taking effect at the next animation step.
  // Jumps to the state; restarts it unless it is the state playing now.
  void Play(std::string_view state);
  // Jumps to the state at normalizedTime (0: always restarts).
  void Play(std::string_view state, float normalizedTime);
  // Blends from the current pose into the state over `seconds`.
  void CrossFade(std::string_view state, float seconds);

  void SetBool(std::string_view param, bool value);
  bool GetBool(std::string_view param) const;
  void SetTrigger(std::string_view param);
  void ResetTrigger(std::string_view param);

  // The state playing (the one blended into while blending), or "".
  std::string_view currentStateName() const;
  bool IsInState(std::string_view state) const { return currentStateName() == state; }
  // Seconds into the current state (unwrapped) and normalized (loops count up).
  float stateTime() const { return static_cast<float>(cur_.time); }
  float normalizedTime() const;
  bool isBlending() const { return prev_.state >= 0; }

  // One animation step by dt seconds (the Phase::Animation hook calls it
  // with the frame's time; tests may call it directly).
  void Step(float dt);

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  struct Binding;
  struct ClipBinding;
  struct Playing {
    int state = -1;
    double time = 0.0;
    bool justEntered = false;  // the next event interval includes its start
  };
  enum class RequestKind { None, Play, PlayAt, CrossFade };

  void EnsureController();
  void EnsureParams();
  void Reset();
  void BindAll();
  const ClipBinding* BindingOf(int state) const;
  void Enter(Playing& p, int state, double time);
  void Advance(Playing& p, double dt);
  void FireEvents(const Playing& p, double t0, double t1, bool includeStart);
  bool TryTransitions();
  bool ConditionsMet(const AnimTransition& tr) const;
  void StartTransition(int to, float duration);
  void Write();
  float StateLength(int state) const;
  bool StateLoops(int state) const;

  AnimControllerPtr controller_;
  bool controllerFromCode_ = false;
  std::vector<bool> params_;
  std::vector<std::unique_ptr<Binding>> bindings_;        // one per (object, property)
  std::vector<std::unique_ptr<ClipBinding>> clipBindings_;  // one per state
  bool bound_ = false;
  bool needsReset_ = true;

  Playing cur_, prev_;
  float blendTime_ = 0.0f, blendDuration_ = 0.0f;
  double prevStepDt_ = 0.0;

  RequestKind request_ = RequestKind::None;
  int requestState_ = -1;
  float requestValue_ = 0.0f;
  bool registered_ = false;
};

}  // namespace eng
