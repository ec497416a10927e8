// Animator: curves, transitions, triggers, Play/CrossFade timing, events at
// several frame rates, unscaled time, disable and deactivate.
#include "tests/anim/anim_fixture.h"

#include <cmath>

#include "engine/content/scene_loader.h"

namespace eng::test {
namespace {

// Eight steps make one second, so at normal speed a ramp that has run n steps stands at n / 8.
constexpr double kDt = 0.125;  // exact in binary: state times land on key times

// A ramp: position.x goes 0 -> 1 over 1 s (non-looping).
const char* kRamp = R"({"length": 1, "curves": [
  {"property": "position.x", "keys": [{"t": 0, "v": 0}, {"t": 1, "v": 1}]}]})";

float X(Animator* a) { return a->transform().localPosition().x; }

// Steps a one-second clip that animates position, rotation, scale, a child's active flag and a
// component's enabled flag, and compares every frame with a row worked out by hand. The nine rows
// reach 1.125 s, so the last one checks the time past the end.
TEST_F(AnimTest, CurvesWriteTheirValuesAndNothingElse) {
  // The ease written on a key shapes the stretch leading up to that key: rotation stays 0 until
  // its constant key at t = 1 and then jumps to 90. The two flags switch exactly at their key
  // times.
  Clip("move", R"({"length": 1, "curves": [
    {"property": "position.y", "keys": [{"t": 0, "v": 0}, {"t": 1, "v": 10}]},
    {"property": "rotation", "keys": [{"t": 0, "v": 0}, {"t": 1, "v": 90, "ease": "constant"}]},
    {"property": "scale", "keys": [{"t": 0, "v": [1, 1]}, {"t": 1, "v": [3, 3], "ease": "inOut"}]},
    {"path": "Lid", "property": "active", "keys": [{"t": 0, "v": true}, {"t": 0.5, "v": false}]},
    {"property": "EventRecorder.enabled", "keys": [{"t": 0, "v": true}, {"t": 0.75, "v": false}]}]})");
  Animator* a = Animated(MakeSingleClipController(LoadAnimClip("move")));
  GameObject* lid = engine.CreateObject("Lid", &a->transform());
  // x = 7, z = 3 and scale z = 5 are values that no curve here produces, so a write to a channel
  // without a curve would show.
  a->transform().SetLocalPosition({7, 0, 3});
  a->transform().SetLocalScale({1, 1, 5});
  auto* rec = a->GetComponent<EventRecorder>();

  struct Row {
    // Scale is 1 + 2 * e(t), with e = 4 * t^3 in the first half: t = 0.25 gives 1 + 2 * 0.0625 =
    // 1.125. The second half mirrors the first, so t = 0.75 gives 1 + 2 * 0.9375 = 2.875. A scale
    // of 0 in a row means that its value is not compared.
    float y, rot, scale;
    bool lidActive, recorderEnabled;
  } rows[] = {
      {1.25f, 0, 1.0f + 2 * 4 * 0.125f * 0.125f * 0.125f, true, true},  // t = 0.125
      {2.5f, 0, 1.125f, true, true},                                    // 0.25
      {3.75f, 0, 1.0f + 2 * 4 * 0.375f * 0.375f * 0.375f, true, true},
      {5.0f, 0, 2.0f, false, true},                                     // 0.5: the hold key
      {6.25f, 0, 0, false, true},
      {7.5f, 0, 2.875f, false, false},                                  // 0.75
      {8.75f, 0, 0, false, false},
      {10.0f, 90, 3.0f, false, false},                                  // the end
      {10.0f, 90, 3.0f, false, false},                                  // stays at the end
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    engine.Frame(kDt);
    const Row& r = rows[i];
    Vec3 p = a->transform().localPosition(), s = a->transform().localScale();
    EXPECT_FLOAT_EQ(p.y, r.y) << "frame " << i;
    EXPECT_FLOAT_EQ(p.x, 7) << "not animated: kept";
    EXPECT_FLOAT_EQ(p.z, 3) << "not animated: kept";
    EXPECT_FLOAT_EQ(a->transform().localRotation(), r.rot) << "frame " << i;
    if (r.scale != 0) { EXPECT_NEAR(s.x, r.scale, 1e-5) << "frame " << i; }
    EXPECT_FLOAT_EQ(s.x, s.y);
    EXPECT_FLOAT_EQ(s.z, 5) << "[x, y] keys leave z alone";
    EXPECT_EQ(lid->activeSelf(), r.lidActive) << "frame " << i;
    EXPECT_EQ(rec->enabled(), r.recorderEnabled) << "frame " << i;
  }
}

// Idle (loop, 1 s), Bounce (0.5 s), Open (loop), Blink (loop).
AnimControllerPtr StateMachine(AnimTest& t) {
  const char* loop1 = R"({"length": 1, "loop": true, "curves": [
    {"property": "rotation", "keys": [{"t": 0, "v": 0}, {"t": 1, "v": 360}]}]})";
  t.Clip("idle", loop1);
  t.Clip("open", loop1);
  t.Clip("blink", loop1);
  // Bounce has no curves. Its event at t = 0 fires on entry, so counting "Begin" counts how often
  // the state was entered.
  t.Clip("bounce", R"({"length": 0.5, "events": [{"t": 0, "method": "Begin"}]})");
  // No defaultState is given, so an animator starts in the first state, Idle. The "any" transition
  // stands last in the list and is still expected to win over Idle's own, so list order does not
  // decide between the two kinds.
  return t.Controller(R"({
    "parameters": [{"name": "tap", "type": "trigger"}, {"name": "open", "type": "bool"},
                   {"name": "blink", "type": "bool"}],
    "states": [{"name": "Idle", "clip": "idle"}, {"name": "Bounce", "clip": "bounce"},
               {"name": "Open", "clip": "open"}, {"name": "Blink", "clip": "blink"}],
    "transitions": [
      {"from": "Bounce", "to": "Idle", "exitTime": 1},
      {"from": "Idle", "to": "Open", "conditions": [{"param": "open", "equals": true}]},
      {"from": "Open", "to": "Idle", "conditions": [{"param": "open", "equals": false}]},
      {"from": "Idle", "to": "Blink", "exitTime": 0.5, "conditions": [{"param": "blink"}]},
      {"from": "any", "to": "Bounce", "conditions": [{"param": "tap"}]}]})");
}

// Runs each case on a new animator: a step sets at most one parameter, runs its frames and then
// compares the state's name.
TEST_F(AnimTest, TransitionsFollowConditionsAndExitTimes) {
  enum Act { None, Tap, OpenOn, OpenOff, BlinkOn };
  // A step of 0 frames just sets its parameter, so the next act falls before the same animator
  // step. Its expected name is "" because no state is entered before the first frame.
  struct Step {
    Act act;
    int frames;
    const char* state;  // after the frames
  };
  // The two looping cases show that an exit time is a point to be crossed, not a minimum. With
  // blink set at 0.125 s the transition comes at 0.5 s; set at 0.625 s it has missed this loop's
  // point and comes at 1.5 s, seven frames later.
  struct Case {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"default state", {{None, 1, "Idle"}, {None, 20, "Idle"}}},
      // The transition is taken at the end of the step; Bounce (0.5 s) then
      // runs 4 steps of 1/8 s and leaves at its exit time.
      {"trigger then exit time", {{Tap, 1, "Bounce"}, {None, 3, "Bounce"}, {None, 1, "Idle"}, {None, 8, "Idle"}}},
      {"bool both ways", {{OpenOn, 1, "Open"}, {None, 10, "Open"}, {OpenOff, 1, "Idle"}}},
      {"any state beats the state's own", {{OpenOn, 0, ""}, {Tap, 1, "Bounce"}, {None, 5, "Open"}}},
      // Idle loops; Blink waits for normalized time to pass 0.5 (+k).
      {"looping exit time this loop", {{None, 1, "Idle"}, {BlinkOn, 2, "Idle"}, {None, 1, "Blink"}}},
      {"looping exit time next loop", {{None, 5, "Idle"}, {BlinkOn, 6, "Idle"}, {None, 1, "Blink"}}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Animator* a = Animated(StateMachine(*this));
    int step = 0;
    for (auto& s : c.steps) {
      if (s.act == Tap) a->SetTrigger("tap");
      if (s.act == OpenOn || s.act == OpenOff) a->SetBool("open", s.act == OpenOn);
      if (s.act == BlinkOn) a->SetBool("blink", true);
      Run(s.frames, kDt);
      EXPECT_EQ(a->currentStateName(), s.state) << "after step " << step;
      ++step;
    }
    engine.Destroy(a->gameObject());
    engine.Frame(0);
  }
}

// The three animators stay in the engine side by side. Clearing the log between the blocks is
// enough to separate them, because the earlier ones have come to rest in Idle, whose clip raises
// no events.
TEST_F(AnimTest, TriggersStaySetUntilATransitionConsumesThem) {
  AnimControllerPtr sm = StateMachine(*this);
  {
    SCOPED_TRACE("two sets, one transition");
    Animator* a = Animated(sm, "A");
    a->SetTrigger("tap");
    a->SetTrigger("tap");
    // Bounce is entered in frame 1 and left in frame 5, and the seven frames left would show a
    // second Bounce. A trigger is thus a flag and not a counter: setting it twice gives one
    // transition.
    Run(12, kDt);
    EXPECT_EQ(Count("Begin"), 1);
    EXPECT_EQ(a->currentStateName(), "Idle");
  }
  EventRecorder::Log().clear();
  {
    SCOPED_TRACE("kept while Bounce plays, consumed on leaving it");
    Animator* a = Animated(sm, "B");
    a->SetTrigger("tap");
    Run(2, kDt);
    ASSERT_EQ(a->currentStateName(), "Bounce");
    a->SetTrigger("tap");  // any -> Bounce does not go to itself: the trigger waits
    Run(3, kDt);           // Bounce ends -> Idle
    EXPECT_EQ(a->currentStateName(), "Idle");
    Run(1, kDt);  // now the waiting trigger takes any -> Bounce
    EXPECT_EQ(a->currentStateName(), "Bounce");
    Run(8, kDt);
    EXPECT_EQ(a->currentStateName(), "Idle");
    EXPECT_EQ(Count("Begin"), 2);
  }
  EventRecorder::Log().clear();
  {
    SCOPED_TRACE("reset before the step");
    Animator* a = Animated(sm, "C");
    a->SetTrigger("tap");
    a->ResetTrigger("tap");
    Run(4, kDt);
    EXPECT_EQ(a->currentStateName(), "Idle");
    EXPECT_EQ(Count("Begin"), 0);
  }
}

// Every row is checked right after its operation. A Play or CrossFade row made while A is running
// still expects A and its old position, which shows that the call itself changes nothing before a
// frame has run.
TEST_F(AnimTest, PlayAndCrossFadeTakeEffectAtTheNextStep) {
  Clip("ramp", kRamp);
  // The two constant clips turn x into a gauge of the blend: x is ten times the weight of B. A
  // fade of 0.5 s takes four steps, so x reads 2.5, 5, 7.5 and 10.
  Clip("hold0", R"({"length": 1, "loop": true, "curves": [{"property": "position.x", "keys": [{"t": 0, "v": 0}]}]})");
  Clip("hold10", R"({"length": 1, "loop": true, "curves": [{"property": "position.x", "keys": [{"t": 0, "v": 10}]}]})");
  // There are no transitions, so a change of state can come from nothing but the calls under test.
  AnimControllerPtr c = Controller(R"({"states": [{"name": "A", "clip": "hold0"}, {"name": "Ramp", "clip": "ramp"},
                                                  {"name": "B", "clip": "hold10"}]})");
  enum Op { Frames, Play, PlayAt, CrossFade };
  struct Step {
    Op op;
    const char* state;
    // Means a frame count for Frames, a normalized start time for PlayAt and seconds for
    // CrossFade; Play ignores it.
    float arg;
    float x;  // after the step (NAN: not checked)
    const char* current;
  };
  // Entering a state costs no frame: after PlayAt 0.5 one frame reads 0.5 + 0.125 = 0.625. Play on
  // the state already running carries on from 0.375 to 0.5, while PlayAt 0 rewinds it, so the next
  // frame reads 0.125.
  struct Case {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"play enters at the next step and advances in it",
       {{Frames, "", 2, 0, "A"}, {Play, "Ramp", 0, 0, "A"}, {Frames, "", 1, 0.125f, "Ramp"},
        {Frames, "", 2, 0.375f, "Ramp"}}},
      {"play of the playing state goes on; play at 0 restarts",
       {{Play, "Ramp", 0, NAN, ""}, {Frames, "", 3, 0.375f, "Ramp"}, {Play, "Ramp", 0, NAN, "Ramp"},
        {Frames, "", 1, 0.5f, "Ramp"}, {PlayAt, "Ramp", 0, NAN, "Ramp"}, {Frames, "", 1, 0.125f, "Ramp"}}},
      {"play at a normalized time", {{PlayAt, "Ramp", 0.5f, NAN, ""}, {Frames, "", 1, 0.625f, "Ramp"}}},
      {"cross-fade blends linearly over its seconds",
       {{Frames, "", 1, 0, "A"}, {CrossFade, "B", 0.5f, 0, "A"}, {Frames, "", 1, 2.5f, "B"},
        {Frames, "", 1, 5.0f, "B"}, {Frames, "", 1, 7.5f, "B"}, {Frames, "", 1, 10.0f, "B"},
        {Frames, "", 3, 10.0f, "B"}}},
  };
  for (auto& cs : cases) {
    SCOPED_TRACE(cs.name);
    Animator* a = Animated(c);
    int i = 0;
    for (auto& s : cs.steps) {
      switch (s.op) {
        case Frames: Run(static_cast<int>(s.arg), kDt); break;
        case Play: a->Play(s.state); break;
        case PlayAt: a->Play(s.state, s.arg); break;
        case CrossFade: a->CrossFade(s.state, s.arg); break;
      }
      if (!std::isnan(s.x)) { EXPECT_FLOAT_EQ(X(a), s.x) << "step " << i; }
      EXPECT_EQ(a->currentStateName(), s.current) << "step " << i;
      // The target's name is reported from the first step of the fade, so the name cannot tell
      // whether the fade is over. isBlending has to turn false in the very step in which x reaches
      // 10.
      if (s.op == Frames && std::string(s.current) == "B") { EXPECT_EQ(a->isBlending(), X(a) < 10.0f); }
      ++i;
    }
    engine.Destroy(a->gameObject());
    engine.Frame(0);
  }
}

TEST_F(AnimTest, EventsAtStartMiddleAndEndFireOnceAtAnyFrameRate) {
  // End is listed first although it is due last, so the expected sequence also proves that events
  // are sorted by time. Middle and Tagged share t = 0.5 and must keep the order in which they are
  // written.
  const char* events = R"([{"t": 1, "method": "End"}, {"t": 0, "method": "Begin"},
                           {"t": 0.5, "method": "Middle"}, {"t": 0.5, "method": "Tagged", "arg": "mid"}])";
  Clip("once", std::string(R"({"length": 1, "events": )") + events + "}");
  Clip("loop", std::string(R"({"length": 1, "loop": true, "events": )") + events + "}");
  // At 0.3 s a step does not divide the clip evenly, so event times fall inside steps, and one
  // step can hold both the end of a loop and the start of the next.
  for (double dt : {1.0 / 30, 1.0 / 60, 1.0 / 144, 0.3}) {
    SCOPED_TRACE("dt " + std::to_string(dt));
    for (bool loop : {false, true}) {
      SCOPED_TRACE(loop ? "looping" : "once");
      EventRecorder::Log().clear();
      Animator* a = Animated(MakeSingleClipController(LoadAnimClip(loop ? "loop" : "once")));
      // Rounding to whole frames shifts the total a little, 11 frames of 0.3 s making 3.3 s, but
      // it stays between 3 and 3.5 s. The looping run therefore ends after its fourth Begin and
      // before its fourth Middle.
      Run(static_cast<int>(std::lround(3.25 / dt)), dt);  // 3.25 s: three loops and a quarter
      std::string seq;
      for (auto& e : EventRecorder::Log()) seq += e.method.substr(0, 1);
      // Same-time events keep file order; End (t = 1) comes before the next loop's Begin.
      EXPECT_EQ(seq, loop ? "BMTEBMTEBMTEB" : "BMTE");
      for (auto& e : EventRecorder::Log()) {
        const float local = loop ? std::fmod(e.stateTime, 1.0f) : e.stateTime;
        // An event is delivered with the state time of the step that crossed it, so Middle may be
        // seen up to one step late. The 1e-4 on both sides absorbs float rounding.
        if (e.method == "Middle") { EXPECT_TRUE(local >= 0.5f - 1e-4f && local < 0.5f + dt + 1e-4f) << local; }
        if (e.method == "Tagged") { EXPECT_EQ(e.arg, "mid"); }
        // The time is held at the clip's length: with steps of 0.3 s the fourth would reach 1.2,
        // yet End must see 1.
        if (e.method == "End" && !loop) { EXPECT_FLOAT_EQ(e.stateTime, 1.0f); }
      }
      engine.Destroy(a->gameObject());
      engine.Frame(0);
    }
  }
}

TEST_F(AnimTest, UnscaledAnimatorsRunWhileTimeStandsStill) {
  // Index 1 is just behind the opening brace of kRamp, so the events become the first member of
  // the object and the trailing comma joins them to "length".
  Clip("ramp", std::string(kRamp).insert(1, R"("events": [{"t": 0.5, "method": "Middle"}], )"));
  Animator* game = Animated(MakeSingleClipController(LoadAnimClip("ramp")), "Game");
  Animator* popup = Animated(MakeSingleClipController(LoadAnimClip("ramp")), "Popup");
  // The update mode is the one difference that matters between the two animators, so any gap
  // between their positions comes from the time scale.
  popup->updateMode = AnimatorUpdateMode::Unscaled;
  Run(2, kDt);
  EXPECT_FLOAT_EQ(X(game), 0.25f);
  EXPECT_FLOAT_EQ(X(popup), 0.25f);
  engine.SetTimeScale(0);
  // Four frames of unscaled time take the popup from 0.25 to 0.75, while the game animator gets
  // steps of zero.
  Run(4, kDt);
  EXPECT_FLOAT_EQ(X(game), 0.25f);
  EXPECT_FLOAT_EQ(game->stateTime(), 0.25f);
  EXPECT_FLOAT_EQ(X(popup), 0.75f);
  EXPECT_EQ(Count("Middle"), 1) << "only the unscaled animator passed 0.5";
  engine.SetTimeScale(0.5f);
  // At half speed the game animator gains 2 * 0.0625 and reaches 0.375; the popup gains the full
  // 0.25 and reaches its end at 1.
  Run(2, kDt);
  EXPECT_FLOAT_EQ(X(game), 0.375f);
  EXPECT_FLOAT_EQ(X(popup), 1.0f);
}

TEST_F(AnimTest, DisablingFreezesAndDeactivatingStartsOver) {
  Clip("ramp", std::string(kRamp).insert(1, R"("events": [{"t": 0.5, "method": "Middle"}], )"));
  Clip("hold10", R"({"length": 1, "loop": true, "curves": [{"property": "position.x", "keys": [{"t": 0, "v": 10}]}]})");
  AnimControllerPtr c = Controller(R"({"parameters": [{"name": "go", "type": "bool"}],
    "states": [{"name": "Ramp", "clip": "ramp"}, {"name": "Far", "clip": "hold10"}],
    "transitions": [{"from": "Ramp", "to": "Far", "conditions": [{"param": "go"}]}]})");
  Animator* a = Animated(c);
  Run(3, kDt);
  ASSERT_FLOAT_EQ(X(a), 0.375f);

  // Disabled: no evaluation, no events, no transitions; values stay as written.
  a->SetEnabled(false);
  // Would lead to Far if transitions were still evaluated. It is taken back before the animator is
  // enabled again, so the later checks see a plain continuation of Ramp.
  a->SetBool("go", true);
  // The ramp gives no value below 0, so finding -1 again after the frames proves that nothing was
  // written.
  a->transform().SetLocalPosition({-1, 0, 0});
  Run(4, kDt);
  EXPECT_FLOAT_EQ(X(a), -1.0f);
  EXPECT_FLOAT_EQ(a->stateTime(), 0.375f);
  EXPECT_EQ(Count("Middle"), 0);
  EXPECT_EQ(a->currentStateName(), "Ramp");
  a->SetBool("go", false);
  a->SetEnabled(true);
  // One step from 0.375 gives 0.5: the four disabled frames are not caught up. This step also
  // reaches the event at 0.5, which therefore fires now.
  Run(1, kDt);
  EXPECT_FLOAT_EQ(X(a), 0.5f) << "goes on from where it was";
  EXPECT_EQ(Count("Middle"), 1);

  // Deactivated: starts over in the default state with default parameters;
  // the values keep what was last written until the first evaluation.
  a->SetBool("go", true);
  // A single frame is enough both to be in Far and to read its 10, so the entered state's value is
  // written in the step that takes the transition.
  Run(1, kDt);
  ASSERT_EQ(a->currentStateName(), "Far");
  ASSERT_FLOAT_EQ(X(a), 10.0f);
  a->gameObject()->SetActive(false);
  Run(2, kDt);
  a->gameObject()->SetActive(true);
  EXPECT_FLOAT_EQ(X(a), 10.0f);
  EXPECT_FALSE(a->GetBool("go"));
  // The name is empty until the first frame after reactivation. That frame then enters Ramp at its
  // start and gives 0.125, which shows that neither Far nor the old time was kept.
  EXPECT_EQ(a->currentStateName(), "");
  Run(1, kDt);
  EXPECT_EQ(a->currentStateName(), "Ramp");
  EXPECT_FLOAT_EQ(X(a), 0.125f);
}

TEST_F(AnimTest, BrokenClipsFailWithOneLineNamingFileAndCurve) {
  // Each text breaks one rule: an unknown property or axis, keys out of time order, an unknown
  // ease, a wrong value type, no keys, an event without a method, an unknown member, cut-off JSON,
  // a number too large for a double. The second text puts a sound curve in front, so "curve 1"
  // proves that the index is the faulty curve's own.
  struct Case {
    const char* json;
    const char* mentions;
  } cases[] = {
      {R"({"curves": [{"property": "wobble", "keys": [{"t": 0, "v": 1}]}]})", "curve 0 (\"\" wobble)"},
      {R"({"curves": [{"property": "rotation", "keys": [{"t": 0, "v": 1}]},
                      {"property": "position.w", "keys": [{"t": 0, "v": 1}]}]})", "curve 1"},
      {R"({"curves": [{"property": "rotation", "keys": [{"t": 1, "v": 1}, {"t": 0, "v": 2}]}]})", "curve 0"},
      {R"({"curves": [{"property": "rotation", "keys": [{"t": 0, "v": 1, "ease": "bouncy"}]}]})", "curve 0"},
      {R"({"curves": [{"property": "active", "keys": [{"t": 0, "v": "yes"}]}]})", "curve 0"},
      {R"({"curves": [{"property": "rotation", "keys": []}]})", "curve 0"},
      {R"({"events": [{"t": 0.5}]})", "event 0"},
      {R"({"curves": [], "speed": 2})", "speed"},
      {R"({"curves": [)", "not valid JSON"},
      {R"({"curves": [], "length": 1e309})", "number overflow"},
  };
  for (auto& c : cases) {
    LogCapture log;
    EXPECT_FALSE(ParseAnimClip("assets/anim/bad.clip.json", c.json)) << c.json;
    EXPECT_EQ(log.Errors(), 1) << log.Text();
    EXPECT_TRUE(log.Contains("assets/anim/bad.clip.json")) << log.Text();
    EXPECT_TRUE(log.Contains(c.mentions)) << log.Text();
  }
  {
    LogCapture log;
    EXPECT_FALSE(LoadAnimClip("no_such_clip_anywhere"));
    EXPECT_FALSE(LoadAnimClip("no_such_clip_anywhere"));
    EXPECT_EQ(log.Errors(), 1) << "a missing file is reported once";
  }
}

TEST_F(AnimTest, BrokenControllersFailWithOneLineNamingFileAndPlace) {
  // Gives the cases a clip that exists, so naming "c1" adds no error of its own. Several other
  // cases leave the clip out and still expect one error for another reason, so a state may go
  // without a clip.
  Clip("c1", R"({"length": 1})");
  struct Case {
    const char* json;
    const char* mentions;
  } cases[] = {
      {R"({"states": []})", "states"},
      {R"({"states": [{"name": "A", "clip": "c1"}, {"name": "A", "clip": "c1"}]})", "state 1"},
      {R"({"states": [{"name": "A", "clip": "c1"}], "transitions": [{"from": "A", "to": "B"}]})", "transition 0"},
      {R"({"states": [{"name": "A", "clip": "c1"}], "transitions": [{"from": "Z", "to": "A"}]})", "no state \"Z\""},
      {R"({"states": [{"name": "A"}], "transitions": [{"from": "any", "to": "A", "conditions": [{"param": "go"}]}]})",
       "no parameter \"go\""},
      {R"({"parameters": [{"name": "t", "type": "trigger"}], "states": [{"name": "A"}],
           "transitions": [{"from": "any", "to": "A", "conditions": [{"param": "t", "equals": false}]}]})", "transition 0"},
      {R"({"parameters": [{"name": "x", "type": "float"}], "states": [{"name": "A"}]})", "parameter 0"},
      {R"({"states": [{"name": "A"}], "defaultState": "B"})", "defaultState"},
      {R"({"states": [{"name": "A"}], "layers": 2})", "layers"},
  };
  for (auto& c : cases) {
    LogCapture log;
    EXPECT_FALSE(ParseAnimController("assets/anim/bad.controller.json", c.json)) << c.json;
    EXPECT_EQ(log.Errors(), 1) << log.Text();
    EXPECT_TRUE(log.Contains("assets/anim/bad.controller.json")) << log.Text();
    EXPECT_TRUE(log.Contains(c.mentions)) << log.Text();
  }
  // A missing controller file: one line; the animator then does nothing,
  // and its calls log instead of crashing.
  LogCapture log;
  GameObject* g = engine.CreateObject("Lost");
  // Inactive while the component is added, so that controllerName is set before activation makes
  // the animator look for its controller.
  g->SetActive(false);
  auto* a = g->AddComponent<Animator>();
  a->controllerName = "no_such_controller";
  g->SetActive(true);
  a->SetTrigger("tap");
  a->Play("Idle");
  Run(3, kDt);
  EXPECT_EQ(a->currentStateName(), "");
  EXPECT_TRUE(log.Contains("no_such_controller")) << log.Text();
  // One line for the missing file, one for SetTrigger and one for Play; the three frames add none.
  EXPECT_EQ(log.Errors(), 3) << log.Text();
}

TEST_F(AnimTest, ParametersOfAControllerWithoutThemLogAndChangeNothing) {
  Clip("ramp", kRamp);
  // A controller made from a single clip declares no parameters, so both calls below name
  // something unknown. The ramp then moving from 0.25 to 0.375 shows that a rejected call does not
  // disturb playback.
  Animator* a = Animated(MakeSingleClipController(LoadAnimClip("ramp")));
  Run(2, kDt);
  LogCapture log;
  a->SetBool("open", true);
  a->SetTrigger("tap");
  EXPECT_EQ(log.Errors(), 2);
  Run(1, kDt);
  EXPECT_FLOAT_EQ(X(a), 0.375f) << "the state went on";
}

TEST_F(AnimTest, MissingChildOrComponentFailsTheClipsBindingOnce) {
  // A null mentions covers two outcomes: the clip is refused while parsing, which the loop handles
  // first, or it binds and plays without an error.
  struct Case {
    const char* curve;
    const char* mentions;
  } cases[] = {
      {R"({"path": "Nope", "property": "rotation", "keys": [{"t": 0, "v": 45}]})", "has no child \"Nope\""},
      {R"({"property": "EventRecorder2.enabled", "keys": [{"t": 0, "v": false}]})", nullptr},  // unknown class
      {R"({"property": "Animator.enabled", "keys": [{"t": 0, "v": true}]})", nullptr},          // fine
  };
  for (auto& c : cases) {
    LogCapture log;
    // The sound curve comes first and would set x to 3, so x staying 0 proves that binding is all
    // or nothing. The curve under test has index 1, as the expected message says.
    std::string text = std::string(R"({"length": 1, "curves": [{"property": "position.x", "keys": [{"t": 0, "v": 3}]}, )") +
                       c.curve + "]}";
    AnimClipPtr clip = ParseAnimClip("assets/anim/kid.clip.json", text, "kid");
    if (!clip) {
      EXPECT_EQ(log.Errors(), 1) << "unknown class name: the clip itself fails";
      continue;
    }
    Animator* a = Animated(MakeSingleClipController(clip));
    // Three frames and still one error: a failed binding is not reported again on every step.
    Run(3, kDt);
    if (c.mentions) {
      EXPECT_EQ(log.Errors(), 1) << log.Text();
      EXPECT_TRUE(log.Contains("assets/anim/kid.clip.json: curve 1")) << log.Text();
      EXPECT_TRUE(log.Contains(c.mentions)) << log.Text();
      EXPECT_FLOAT_EQ(X(a), 0) << "a clip that failed to bind writes nothing";
    } else {
      EXPECT_EQ(log.Errors(), 0) << log.Text();
      EXPECT_FLOAT_EQ(X(a), 3);
    }
    engine.Destroy(a->gameObject());
    engine.Frame(0);
  }
}

TEST_F(AnimTest, EventWithoutReceiverLogsAnError) {
  Clip("call", R"({"length": 1, "events": [{"t": 0.25, "method": "NobodyHasThis"}, {"t": 0.5, "method": "Middle"}]})");
  Animator* a = Animated(MakeSingleClipController(LoadAnimClip("call")));
  LogCapture log;
  // Eight frames cover the whole second, so the run passes the event without a receiver at 0.25
  // and then Middle at 0.5.
  Run(8, kDt);
  EXPECT_EQ(log.Errors(), 1) << log.Text();
  EXPECT_TRUE(log.Contains("NobodyHasThis")) << log.Text();
  EXPECT_EQ(Count("Middle"), 1) << "later events still fire";
  (void)a;
}

TEST_F(AnimTest, SceneFilesSetTheAnimatorsFields) {
  Clip("ramp", kRamp);
  const char* scene = R"({"objects": [
    {"name": "Popup", "components": [{"type": "Animator", "clip": "ramp", "updateMode": "unscaled", "speed": 2}]}]})";
  std::vector<std::unique_ptr<GameObject>> roots;
  ASSERT_TRUE(BuildSceneFromText("assets/scenes/t.json", scene, roots));
  engine.SetSceneNow("t", std::move(roots));
  // With game time stopped, movement can come from the unscaled mode alone: two steps of 0.125 s
  // at speed 2 give 0.5.
  engine.SetTimeScale(0);
  Run(2, kDt);
  GameObject* g = engine.Find("Popup");
  ASSERT_TRUE(g);
  EXPECT_FLOAT_EQ(g->transform().localPosition().x, 0.5f) << "unscaled, twice the speed";

  LogCapture log;
  const char* bad = R"({"objects": [{"name": "P", "components": [{"type": "Animator", "updateMode": "sometimes"}]}]})";
  std::vector<std::unique_ptr<GameObject>> r2;
  // An unknown updateMode fails the whole scene instead of falling back to a default, and the one
  // error names the component type and the field.
  EXPECT_FALSE(BuildSceneFromText("assets/scenes/bad.json", bad, r2));
  EXPECT_EQ(log.Errors(), 1);
  EXPECT_TRUE(log.Contains("Animator.updateMode")) << log.Text();
}

}  // namespace
}  // namespace eng::test
