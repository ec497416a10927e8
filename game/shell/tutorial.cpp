/*
 * Plays the tutorial hand: a hint taps on one node or slides between two, chosen by scene name and
 * hint number. Each hint that starts goes through BeginHint, which stops the old hint and its
 * repeat timer, and then runs one coroutine made of Prelude, ShowHandAt, the gesture and Finish.
 * Finish records the kind and starts a timer whose RepeatTutorial calls replay the hint until it
 * is stopped or replaced. phase selects the nodes, hint_ holds the running coroutine, and bActive
 * is true while the hand is out.
 */
#include "game/shell/tutorial.h"

#include <cstring>

#include "engine/anim/animation.h"
#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/ui/canvas_group.h"

Tutorial* Tutorial::Instance = nullptr;

namespace {
enum class Kind { None, Tap, Move };
struct Hint {
  Kind kind;
  float delay;
};
// Hints per scene, by hint number.
Hint LookUp(const std::string& scene, int phase) {
  // Phase 1 in "MakeIce" gives Move with a delay of 1 second; an unknown scene or a phase outside
  // 0 to 2 gives None.
  struct Row {
    const char* scene;
    Hint hints[3];
  };
  static const Row table[] = {
      {"CupDecoration", {{Kind::Tap, 1}, {Kind::None, 0}, {Kind::None, 0}}},
      // A press that slides nowhere (its start and end are the same node):
      // the hand holds the handle of the container in place.
      {"SelectFlavor", {{Kind::Move, 0}, {Kind::None, 0}, {Kind::None, 0}}},
      {"MakeIce", {{Kind::Tap, 1}, {Kind::Move, 1}, {Kind::Move, 1}}},
      {"CutFruit", {{Kind::Move, 0}, {Kind::None, 0}, {Kind::None, 0}}},
      {"MixSlush", {{Kind::Move, 0}, {Kind::Move, 0}, {Kind::None, 0}}},
      {"SlushDecoration", {{Kind::Tap, 0}, {Kind::Tap, 0}, {Kind::Move, 0}}},
      {"DrinkSlush", {{Kind::Tap, 0}, {Kind::None, 0}, {Kind::None, 0}}},
  };
  if (phase < 0 || phase > 2) return {Kind::None, 0};
  for (const Row& r : table)
    if (scene == r.scene) return r.hints[phase];
  return {Kind::None, 0};
}
}  // namespace

void Tutorial::Awake() { Instance = this; }

void Tutorial::OnDestroy() {
  // Cleared only if still its own: another Tutorial may have woken before this one is destroyed.
  if (Instance == this) Instance = nullptr;
}

eng::Transform* Tutorial::StartNode() const {
  return phase >= 0 && phase < static_cast<int>(tutStartPos.size()) ? tutStartPos[phase] : nullptr;
}
eng::Transform* Tutorial::EndNode() const {
  return phase >= 0 && phase < static_cast<int>(tutEndPos.size()) ? tutEndPos[phase] : nullptr;
}
eng::Transform* Tutorial::Hand() const { return animTutorial ? &animTutorial->transform() : nullptr; }
eng::CanvasGroup* Tutorial::HolderGroup() const {
  return animTutorialHolder ? animTutorialHolder->GetComponent<eng::CanvasGroup>() : nullptr;
}

void Tutorial::ShowTutorial(int _phase) {
  // A None answer matches neither branch, so a hint already running goes on and phase keeps its
  // value.
  Hint h = LookUp(eng::Engine::Get().activeSceneName(), _phase);
  if (h.kind == Kind::Tap) ShowPointerAndTapOnPosition(_phase, h.delay);
  else if (h.kind == Kind::Move) ShowPointerAndMoveToPosition(_phase, h.delay);
}

void Tutorial::StopRunningHint() {
  if (hint_) StopCoroutine(hint_);
  hint_ = {};
}

void Tutorial::StopTutorial() {
  CancelInvoke("RepeatTutorial");
  lastTutorial.clear();
  StopRunningHint();
  HidePointer();
  bActive = false;
}

void Tutorial::BeginHint(int tutorialPhase) {
  // Set before the callers test StartNode and EndNode, which read it. bActive is left alone so
  // that Prelude can tell whether the interrupted hint left the hand out.
  phase = tutorialPhase;
  StopRunningHint();
  CancelInvoke("RepeatTutorial");
  lastTutorial.clear();
}

void Tutorial::ShowPointerAndMoveToPosition(int tutorialPhase, float delay) {
  BeginHint(tutorialPhase);
  if (!StartNode() || !EndNode() || !Hand()) {
    LOG_ERROR("tutorial hint " << tutorialPhase << " has no start or end node in \"" << gameObject()->Path() << "\"");
    return;
  }
  hint_ = StartCoroutine(CShowPointerAndMoveToPosition(delay));
}

void Tutorial::ShowPointerAndTapOnPosition(int tutorialPhase, float delay) {
  BeginHint(tutorialPhase);
  if (!StartNode() || !Hand()) {
    LOG_ERROR("tutorial hint " << tutorialPhase << " has no start node in \"" << gameObject()->Path() << "\"");
    return;
  }
  hint_ = StartCoroutine(CShowPointerAndTapOnPosition(delay));
}

void Tutorial::ShowPointerAndMoveRepeating(int tutorialPhase, float dly) {
  // A missing start node gives a zero vector here, but the overload below then finds no StartNode,
  // logs and returns, so the hand is not sent there.
  eng::Vec3 start = tutorialPhase >= 0 && tutorialPhase < static_cast<int>(tutStartPos.size()) &&
                            tutStartPos[tutorialPhase]
                        ? tutStartPos[tutorialPhase]->position()
                        : eng::Vec3{};
  ShowPointerAndMoveRepeating(tutorialPhase, start, dly);
}

void Tutorial::ShowPointerAndMoveRepeating(int tutorialPhase, eng::Vec3 StartPosition, float dly) {
  BeginHint(tutorialPhase);
  if (!StartNode() || !EndNode() || !Hand()) {
    LOG_ERROR("tutorial hint " << tutorialPhase << " has no start or end node in \"" << gameObject()->Path() << "\"");
    return;
  }
  hint_ = StartCoroutine(CShowPointerAndMoveRepeating(StartPosition, dly));
}

void Tutorial::ShowPointer() {
  if (animTutorialHolder) animTutorialHolder->CrossFade("ShowTutorial", 0.05f);
}

void Tutorial::HidePointer() {
  eng::CanvasGroup* g = HolderGroup();
  // A holder already faded to 0.05 or less is left alone, so the hide animation does not start
  // over.
  if (animTutorialHolder && g && g->alpha > 0.05f) animTutorialHolder->CrossFade("HideTutorial", 0.05f);
}

void Tutorial::SwitchState() {
  // No timer has to be cancelled here: BeginHint cancelled it, and Finish sets a new one only
  // after clearing bActive.
  if (bActive) {
    StopRunningHint();
    HidePointer();
    bActive = false;
  } else {
    ShowTutorial(phase);
  }
}

void Tutorial::RepeatTutorial() {
  // The counter runs upward despite its name. From 0, with a check step of 1 and repeatTime 5,
  // five calls raise it to 5 and the sixth replays the hint.
  if (lefttTimeToRepeat < repeatTime) {
    lefttTimeToRepeat += kRepeatCheck;
    return;
  }
  lefttTimeToRepeat = 0.0f;
  if (lastTutorial == "MoveToPosition") ShowPointerAndMoveToPosition(phase);
  else if (lastTutorial == "TapOnPosition") ShowPointerAndTapOnPosition(phase);
  else if (lastTutorial == "MoveRepeating") ShowPointerAndMoveRepeating(phase, RepStartPosition, 0.0f);
}

// Steps 1 and 2 of every hint.
eng::Routine Tutorial::Prelude(float delay) {
  // A hand still out gets 0.2 seconds to fade before its pose is reset to "default".
  if (bActive) {
    HidePointer();
    co_await eng::WaitForSeconds(0.1f + 0.1f);
  } else {
    co_await eng::WaitForSeconds(0.1f);
  }
  animTutorial->Play("default");
  co_await eng::WaitForSeconds(delay);
}

eng::Routine Tutorial::Slide(eng::Vec3 from, eng::Vec3 to, bool backwards) {
  // Progress depends on time and not on distance: at a rate of 0.5 and fixed steps of 0.02
  // seconds, t grows by 0.01 a step and the slide takes about 2 seconds.
  const float step = eng::Time().fixedDeltaTime;
  if (!backwards) {
    float t = 0.0f;
    while (t < 1.0f) {
      co_await eng::WaitForFixedUpdate();
      t += kSlideRate * step;
      Hand()->SetPosition(eng::Vec3::Lerp(from, to, t));
    }
    // The last step can carry t past 1, so the hand is put exactly on the end.
    Hand()->SetPosition(to);
  } else {
    // from and to keep their forward order here; t falling from 1 to 0 leads the hand back.
    float t = 1.0f;
    while (t > 0.0f) {
      co_await eng::WaitForFixedUpdate();
      t -= kSlideRate * step;
      Hand()->SetPosition(eng::Vec3::Lerp(from, to, t));
    }
  }
}

// Step 3 of every hint: the hand, at the start node's scale, shows at position.
void Tutorial::ShowHandAt(eng::Vec3 position) {
  Hand()->SetLocalScale(StartNode()->localScale());
  Hand()->SetPosition(position);
  bActive = true;
  ShowPointer();
}

eng::Routine Tutorial::Finish(const char* kind) {
  co_await eng::WaitForSeconds(0.2f);
  bActive = false;
  // Reached only when the hint has run to its end, so one stopped midway is not replayed.
  lastTutorial = kind;
  InvokeRepeating("RepeatTutorial", kRepeatCheck, kRepeatCheck);
}

eng::Routine Tutorial::CShowPointerAndMoveToPosition(float delay) {
  co_await Prelude(delay);
  ShowHandAt(StartNode()->position());
  co_await eng::WaitForSeconds(0.2f);
  animTutorial->CrossFade("pointerDown", 0.05f);
  co_await eng::WaitForSeconds(1.0f);
  co_await Slide(StartNode()->position(), EndNode()->position(), false);
  co_await eng::WaitForSeconds(0.3f);
  HidePointer();
  co_await Finish("MoveToPosition");
}

// With a delay of 1 and no hand out, the waits add up to 0.1 + 1 + 0.8 + 1 + 0.2 = 3.1 seconds
// before the repeat timer starts.
eng::Routine Tutorial::CShowPointerAndTapOnPosition(float delay) {
  co_await Prelude(delay);
  ShowHandAt(StartNode()->position());
  co_await eng::WaitForSeconds(0.8f);
  animTutorial->CrossFade("pointerTap", 0.05f);
  co_await eng::WaitForSeconds(1.0f);
  HidePointer();
  co_await Finish("TapOnPosition");
}

eng::Routine Tutorial::CShowPointerAndMoveRepeating(eng::Vec3 StartPosition, float delay) {
  co_await Prelude(delay);
  ShowHandAt(StartPosition);
  co_await eng::WaitForSeconds(0.2f);
  animTutorial->CrossFade("pointerDown", 0.05f);
  co_await eng::WaitForSeconds(1.0f);
  for (int cycle = 0; cycle < 2; ++cycle) {
    // Only the first slide leaves from StartPosition; each way back leads to the start node, so
    // the second cycle begins there.
    eng::Vec3 from = cycle == 0 ? StartPosition : StartNode()->position();
    co_await Slide(from, EndNode()->position(), false);
    co_await Slide(StartNode()->position(), EndNode()->position(), true);
  }
  co_await eng::WaitForSeconds(0.3f);
  HidePointer();
  co_await Finish("MoveRepeating");
  // Kept so that RepeatTutorial can pass the same starting point again.
  RepStartPosition = StartPosition;
}

void Tutorial::Describe(eng::ClassBuilder<Tutorial>& c) {
  c.Field("animTutorial", &Tutorial::animTutorial);
  c.Field("animTutorialHolder", &Tutorial::animTutorialHolder);
  c.Field("tutStartPos", &Tutorial::tutStartPos);
  c.Field("tutEndPos", &Tutorial::tutEndPos);
  c.Field("repeatTime", &Tutorial::repeatTime);
  c.Method("ShowTutorial", &Tutorial::ShowTutorial);
  c.Method("StopTutorial", &Tutorial::StopTutorial);
  c.Method("ShowPointer", &Tutorial::ShowPointer);
  c.Method("HidePointer", &Tutorial::HidePointer);
  c.Method("SwitchState", &Tutorial::SwitchState);
  c.Method("RepeatTutorial", &Tutorial::RepeatTutorial);
}
