// Routines: when each wait resumes, child routines, stopping.
#include <optional>

#include "recorder.h"

namespace coretest {
namespace {

using eng::GameObject;
using eng::Routine;

// Gives the capture-free lambdas of the stopping table a way to the running engine, since they
// cannot see the fixture's member e.
eng::Engine* E() { return &eng::Engine::Get(); }

std::string FrameNo() { return std::to_string(eng::Time().frameCount); }

// Waits once on w, then notes the frame it woke in. The caller reads the number back with
// substr(8), the length of "resumed@", so the two must change together.
template <class W>
Routine Stamp(W w) {
  co_await std::move(w);
  Note("resumed@" + FrameNo());
}

// The frame in which a routine's first wait ends, for each kind of wait. The
// routine starts either between frames (after frame 1) or inside Update of
// frame 2.
TEST(EngineRoutineWaits, EachWaitResumesInTheRightFrame) {
  struct Case {
    const char* name;
    float scale;
    bool fromUpdate;
    // A factory rather than a finished wait, so that the wait is built at the moment the routine
    // starts, which may be inside Update.
    std::function<Routine()> make;
    int resumeFrame;  // 0: never within 30 frames
  };
  // Frame numbers follow from the time that passes after frame 1. At 60 Hz, frames 2, 3 and 4
  // bring the elapsed time to 0.017, 0.033 and 0.05 s, so a wait of 0.04 s ends in frame 4. At
  // scale 0.5 each frame adds 0.0083 s, and the fifth one, frame 6, is the first past 0.04 s.
  const Case cases[] = {
      {"next frame", 1, false, [] { return Stamp(eng::NextFrame{}); }, 2},
      {"next frame, from Update", 1, true, [] { return Stamp(eng::NextFrame{}); }, 3},
      {"0 game seconds: never in the frame it began", 1, true, [] { return Stamp(eng::WaitForSeconds(0)); }, 3},
      {"0.04 game seconds at 60 Hz", 1, false, [] { return Stamp(eng::WaitForSeconds(0.04f)); }, 4},
      {"0.04 game seconds at scale 0.5", 0.5f, false, [] { return Stamp(eng::WaitForSeconds(0.04f)); }, 6},
      {"game seconds never at scale 0", 0, false, [] { return Stamp(eng::WaitForSeconds(0.01f)); }, 0},
      {"0 game seconds never at scale 0", 0, false, [] { return Stamp(eng::WaitForSeconds(0)); }, 0},
      {"0 real seconds, from Update", 1, true, [] { return Stamp(eng::WaitForSecondsRealtime(0)); }, 3},
      {"0.04 real seconds at scale 0", 0, false, [] { return Stamp(eng::WaitForSecondsRealtime(0.04f)); }, 4},
      {"0.04 real seconds at scale 2", 2, false, [] { return Stamp(eng::WaitForSecondsRealtime(0.04f)); }, 4},
      {"end of frame, between frames", 1, false, [] { return Stamp(eng::WaitForEndOfFrame{}); }, 2},
      {"end of frame, from Update: the same frame", 1, true, [] { return Stamp(eng::WaitForEndOfFrame{}); }, 2},
      {"fixed step", 1, false, [] { return Stamp(eng::WaitForFixedUpdate{}); }, 2},
      {"fixed step, from Update", 1, true, [] { return Stamp(eng::WaitForFixedUpdate{}); }, 3},
      {"fixed step never at scale 0", 0, false, [] { return Stamp(eng::WaitForFixedUpdate{}); }, 0},
      {"wait until", 1, false, [] { return Stamp(eng::WaitUntil([] { return eng::Time().frameCount >= 5; })); }, 5},
      {"wait until, already true, from Update: the next frame", 1, true,
       [] { return Stamp(eng::WaitUntil([] { return true; })); }, 3},
      {"wait while", 1, false, [] { return Stamp(eng::WaitWhile([] { return eng::Time().frameCount < 5; })); }, 5},
      {"wait while, already false, from Update: the next frame", 1, true,
       [] { return Stamp(eng::WaitWhile([] { return false; })); }, 3},
      {"wait while, never false", 1, false, [] { return Stamp(eng::WaitWhile([] { return true; })); }, 0},
  };
  // A plain TEST has no fixture constructor to register the components, and each case needs its
  // own engine so that its frames count from the start.
  RegisterTestComponents();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    eng::Engine e;
    TheTrace().clear();
    e.SetTimeScale(c.scale);
    Ticker* t = e.CreateObject("T")->AddComponent<Ticker>();
    e.Frame(1.0 / 60);
    // Update runs every frame, so the hook checks for frame 2 to start just one routine.
    if (c.fromUpdate)
      t->then["Update"] = [&] {
        if (eng::Time().frameCount == 2) t->StartCoroutine(c.make());
      };
    else
      t->StartCoroutine(c.make());
    int resumed = 0;
    // Stops at the first resume. If none comes in 30 frames, resumed stays 0, which is how the
    // table spells "never".
    for (int f = 0; f < 30 && !resumed; ++f) {
      e.Frame(1.0 / 60);
      for (const std::string& s : TheTrace())
        if (s.starts_with("resumed@")) resumed = std::stoi(s.substr(8));
    }
    EXPECT_EQ(resumed, c.resumeFrame);
    // The hook holds references to this iteration's t and c, so it is dropped before they go out
    // of scope.
    t->then.clear();
  }
}

TEST_F(EngineTest, RoutineRunsAtOnceUpToItsFirstWait) {
  Rec* r = Make("R");
  // The first frame gets R's own Awake, OnEnable and Start over with, and Take drops them, so the
  // trace below holds the routine's notes alone.
  Frames(1);
  Take();
  eng::RoutineHandle h = r->StartCoroutine(NextFrameLoop("L", 2));
  Note("returned");
  EXPECT_TRUE(h.IsRunning());
  Frames(1);
  // Loop waits after its last note as well. With n = 2, L.1 comes in this frame, but the routine
  // ends only when the second wait does, one frame later.
  EXPECT_TRUE(h.IsRunning());
  Frames(1);
  EXPECT_FALSE(h.IsRunning());
  EXPECT_EQ(Take(), (Trace{"L.0", "returned", "L.1"}));
}

TEST_F(EngineTest, EndOfFrameLoopAdvancesOncePerFrame) {
  Rec* r = Make("R");
  Frames(1);
  // The hook marks every frame in the trace, so the expected order also shows that the wait ends
  // after Render.
  e.AddPhaseHook(eng::Phase::Render, [] { Note("Render"); });
  Take();
  r->StartCoroutine(Loop("E", [] { return eng::WaitForEndOfFrame{}; }));
  Frames(3);
  EXPECT_EQ(Take(), (Trace{"E.0", "Render", "E.1", "Render", "E.2", "Render", "E.3"}));
}

TEST_F(EngineTest, FixedStepLoopAdvancesOncePerStep) {
  Ticker* t = Make<Ticker>("T");
  // A frame of 1 ms wakes T but is too short for a fixed step of 0.02 s.
  Frames(1, 0.001);
  Take();
  t->StartCoroutine(Loop("F", [] { return eng::WaitForFixedUpdate{}; }));
  // Game time reaches about 0.034, 0.068 and 0.101 s, so 1, 3 and 5 steps are due in total by the
  // end of each frame.
  Frames(3, 1.0 / 30);  // 1, 2 and 2 steps
  Trace got = Take();
  // T also notes its per-frame calls; without them the trace shows each FixedUpdate directly
  // followed by the loop's resume.
  std::erase_if(got, [](const std::string& s) { return s.ends_with(".Update") || s.ends_with(".LateUpdate"); });
  EXPECT_EQ(got, (Trace{"F.0", "T.FixedUpdate", "F.1", "T.FixedUpdate", "F.2", "T.FixedUpdate", "F.3",
                        "T.FixedUpdate", "F.4", "T.FixedUpdate", "F.5"}));
}

Routine Child(int waits) {
  Note("C.0");
  for (int i = 1; i <= waits; ++i) {
    co_await eng::NextFrame();
    Note("C." + std::to_string(i));
  }
}
// Awaiting a Routine runs the child in place. The frame number in the last note tells whether the
// parent lost a frame after the child ended.
Routine Parent(int childWaits) {
  Note("P.0");
  co_await Child(childWaits);
  Note("P.1@" + FrameNo());
}

TEST_F(EngineTest, ParentResumesRightAfterItsChildEnds) {
  Rec* r = Make("R");
  Frames(1);
  Take();
  r->StartCoroutine(Parent(0));
  EXPECT_EQ(Take(), (Trace{"P.0", "C.0", "P.1@1"}));  // a child that never waits: at once
  r->StartCoroutine(Parent(2));
  Frames(3);
  // C.1 falls in frame 2 and C.2 in frame 3. P.1 carries the same 3, so the child's end costs the
  // parent no extra frame.
  EXPECT_EQ(Take(), (Trace{"P.0", "C.0", "C.1", "C.2", "P.1@3"}));
  EXPECT_EQ(e.routineCount(), 0u);
}

// ---------------------------------------------------------------------------
// Stopping

struct Pair {
  Rec* a;
  Rec* b;  // a second behaviour on the same object
};

TEST_F(EngineTest, StoppingTable) {
  struct Case {
    const char* name;
    // Gets the handles in the order they were started: h[0] is X, h[1] is Y, h[2] is Z and h[3] is
    // W.
    std::function<void(Pair, std::vector<eng::RoutineHandle>&)> stop;
    Trace afterOneFrame;  // routines: a.X, a.Y named "Blink", a.Z, b.W named "Blink"
  };
  const Case cases[] = {
      {"one, by handle", [](Pair, std::vector<eng::RoutineHandle>& h) { E()->StopRoutine(h[0].id); },
       {"Y.1", "Z.1", "W.1"}},
      {"by handle from the behaviour", [](Pair p, std::vector<eng::RoutineHandle>& h) { p.a->StopCoroutine(h[2]); },
       {"X.1", "Y.1", "W.1"}},
      {"by name: all of that name on the behaviour",
       [](Pair p, std::vector<eng::RoutineHandle>&) { p.a->StopCoroutine("Blink"); }, {"X.1", "Z.1", "W.1"}},
      {"all of one behaviour, not its neighbour's",
       [](Pair p, std::vector<eng::RoutineHandle>&) { p.a->StopAllCoroutines(); }, {"W.1"}},
      {"deactivating the object ends them all",
       [](Pair p, std::vector<eng::RoutineHandle>&) { p.a->gameObject()->SetActive(false); }, {}},
      {"disabling a behaviour does not stop its routines",
       [](Pair p, std::vector<eng::RoutineHandle>&) { p.a->SetEnabled(false); }, {"X.1", "Y.1", "Z.1", "W.1"}},
      {"destroying the object ends them at the destruction step",
       [](Pair p, std::vector<eng::RoutineHandle>&) { E()->Destroy(p.a->gameObject()); },
       {"X.1", "Y.1", "Z.1", "W.1"}},
      {"removing a behaviour ends its routines at once",
       [](Pair p, std::vector<eng::RoutineHandle>&) { E()->Destroy(p.a); }, {"W.1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share the fixture's engine, so it is shut down before each one builds its own
    // object.
    e.Shutdown();
    GameObject* g = e.CreateObject("G");
    Pair p{g->AddComponent<Rec>(), g->AddComponent<Rec>()};
    // Y and W share a name but sit on different behaviours, which shows that stopping by name
    // stays within one behaviour. X is started without a name.
    std::vector<eng::RoutineHandle> h = {
        p.a->StartCoroutine(NextFrameLoop("X")), p.a->StartCoroutine(NextFrameLoop("Y"), "Blink"),
        p.a->StartCoroutine(NextFrameLoop("Z"), "Other"), p.b->StartCoroutine(NextFrameLoop("W"), "Blink")};
    Take();
    c.stop(p, h);
    Frames(1);
    Trace got = Take();
    // Keeps just the loops' notes of this frame. Lifecycle notes such as Start or OnDisable differ
    // from case to case and would get in the way.
    std::erase_if(got, [](const std::string& s) { return !s.ends_with(".1"); });
    EXPECT_EQ(got, c.afterOneFrame);
    Frames(1);
    got = Take();
    std::erase_if(got, [](const std::string& s) { return !s.ends_with(".2"); });
    Trace second = c.afterOneFrame;
    // A second frame checks that survivors go on to ".2" and stopped routines stay stopped.
    // Destruction is the exception: its routines still run in the first frame, and the object is
    // gone before the second. The case is recognised by the start of its name, so renaming it
    // breaks this check.
    if (std::string(c.name).starts_with("destroying")) second = {};
    for (auto& s : second) s.back() = '2';
    EXPECT_EQ(got, second);
  }
}

// A stop does not cut off the code that is running: the body goes on to its next co_await and is
// not resumed from there.
Routine SelfStopper(Rec* self) {
  Note("S.before");
  self->StopAllCoroutines();
  Note("S.goes on");
  self->StartCoroutine(NextFrameLoop("Later", 3));  // started after the stop: unaffected
  co_await eng::NextFrame();
  Note("S.never");
}

TEST_F(EngineTest, RoutineStoppingItsOwnBehaviourEndsAtItsNextWait) {
  Rec* r = Make("R");
  Frames(1);
  // Sibling.0 is noted here and dropped by Take. That no Sibling.1 follows shows the stop reached
  // the other routines too.
  r->StartCoroutine(NextFrameLoop("Sibling"));
  Take();
  eng::RoutineHandle h = r->StartCoroutine(SelfStopper(r));
  // The first co_await was reached inside StartCoroutine, so the routine is already over when the
  // call returns.
  EXPECT_FALSE(h.IsRunning());
  r->StartCoroutine(NextFrameLoop("AfterCall", 2));
  // Later needs all three frames: Later.1, Later.2, then the end of its last wait, which brings
  // the routine count to 0.
  Frames(3);
  EXPECT_EQ(Take(), (Trace{"S.before", "S.goes on", "Later.0", "AfterCall.0", "Later.1", "AfterCall.1", "Later.2"}));
  EXPECT_EQ(e.routineCount(), 0u);
}

Routine Hider(Rec* self) {
  Note("H.0");
  self->gameObject()->SetActive(false);  // ends this routine at its next wait
  Note("H.goes on");
  co_await eng::NextFrame();
  Note("H.never");
}

TEST_F(EngineTest, RoutineDeactivatingItsOwnObjectEndsAtItsNextWait) {
  Rec* r = Make("R");
  Frames(1);
  Take();
  r->StartCoroutine(Hider(r));
  // The routine has already ended at its wait, so making the object active again does not bring it
  // back.
  r->gameObject()->SetActive(true);
  Frames(2);
  EXPECT_EQ(Take(), (Trace{"H.0", "R.OnDisable", "H.goes on", "R.OnEnable"}));
  EXPECT_EQ(e.routineCount(), 0u);
}

TEST_F(EngineTest, RoutineCannotStartOnAnInactiveObject) {
  Rec* r = Make("R");
  r->gameObject()->SetActive(false);
  Take();
  eng::LogCapture log;
  eng::RoutineHandle h = r->StartCoroutine(NextFrameLoop("L"));
  eng::RoutineHandle byName = r->StartCoroutine("Blink");
  Frames(2);
  EXPECT_FALSE(h);
  EXPECT_FALSE(byName);
  EXPECT_EQ(log.Errors(), 2);
  EXPECT_TRUE(log.Contains("\"R\""));
  // Not even L.0 is there: creating a Routine runs none of its body, and the refused start never
  // reaches it.
  EXPECT_EQ(Take(), Trace{});
  EXPECT_EQ(e.routineCount(), 0u);
}

TEST_F(EngineTest, RoutineByMethodNameWithOneArgument) {
  Rec* r = Make("R");
  Frames(1);
  Take();
  eng::RoutineHandle h = r->StartCoroutine("CountTo", 3);
  EXPECT_TRUE(h.IsRunning());
  Frames(3);
  EXPECT_FALSE(h.IsRunning());
  EXPECT_EQ(Take(), (Trace{"R.CountTo.1", "R.CountTo.2", "R.CountTo.3"}));
  r->StartCoroutine("CountTo", 2);
  r->StopCoroutine("CountTo");  // the method's name is the routine's name
  Frames(2);
  // The first step ran inside StartCoroutine, before the stop, so its note remains.
  EXPECT_EQ(Take(), (Trace{"R.CountTo.1"}));
  eng::LogCapture log;
  EXPECT_FALSE(r->StartCoroutine("Ping"));  // registered, but not a routine
  EXPECT_EQ(log.Errors(), 1);
}

TEST_F(EngineTest, RoutineOfADestroyedObjectFindsOutAndEnds) {
  Rec* r = Make("R");
  eng::Ref<Rec> ref = r;
  Frames(1);
  r->StartCoroutine(NextFrameLoop("L"));
  Take();
  e.Destroy(r->gameObject());
  Frames(3);
  // Destroy leaves the object alive until the end of the frame, so the loop gets one more turn
  // before OnDisable and OnDestroy.
  EXPECT_EQ(Take(), (Trace{"L.1", "R.OnDisable", "R.OnDestroy"}));
  // The Ref is tested, not r, which by now points to a destroyed behaviour.
  EXPECT_FALSE(ref);
  EXPECT_EQ(e.routineCount(), 0u);
}

}  // namespace
}  // namespace coretest

namespace coretest {
namespace {

TEST_F(EngineTest, DeactivatingAParentEndsTheRoutinesOfItsSubtree) {
  Rec* p = Make("P");
  Rec* c = Make("C", p->gameObject());
  Frames(1);
  c->StartCoroutine(NextFrameLoop("child"));
  p->StartCoroutine(NextFrameLoop("parent"));
  // Calls fall due 0 and 0.02 s from here. The two frames below end at 0.017 and 0.033 s, so each
  // delivers one Tick.
  c->InvokeRepeating("Tick", 0, 0.02f);
  Take();
  p->gameObject()->SetActive(false);
  Frames(2);
  // The routines end; the repeated call keeps running on the hidden child.
  EXPECT_EQ(Take(), (Trace{"P.OnDisable", "C.OnDisable", "C.Tick", "C.Tick"}));
  p->gameObject()->SetActive(true);
  // Without this the next call, due at 0.04 s, would add a Tick in the frame below, which ends at
  // 0.05 s.
  c->CancelInvoke();
  Frames(1);
  EXPECT_EQ(Take(), (Trace{"P.OnEnable", "C.OnEnable"}));
}

TEST_F(EngineTest, MessageToARoutineMethodWithAnArgument) {
  Rec* r = Make("R");
  Frames(1);
  Take();
  // The message starts the method as a routine: the first step runs within the call and the second
  // follows a frame later.
  EXPECT_EQ(r->gameObject()->SendMessage("CountTo", 2), 1);
  Frames(3);
  EXPECT_EQ(Take(), (Trace{"R.CountTo.1", "R.CountTo.2"}));
  EXPECT_EQ(e.routineCount(), 0u);
}

}  // namespace
}  // namespace coretest
