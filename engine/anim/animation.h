#pragma once
// Animation clips, animator controllers and the Animator component. Clips
// and controllers are files (assets/anim/NAME.clip.json, NAME.controller.json);
// each enabled Animator advances in Phase::Animation by deltaTime x speed x
// state speed, fires the events it passed, takes at most one transition and
// writes its values. The file formats, bad-input handling and the exact
// order of a step are in README.md next to this header.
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
