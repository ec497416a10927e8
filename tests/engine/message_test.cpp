// Messages by method name, and delayed and repeated calls.
#include "recorder.h"

namespace coretest {
namespace {

using eng::GameObject;
using eng::SendOptions;
using eng::Value;

// Sets up one object whose components differ in whether they receive Ping and whether they are
// enabled, and a second object with no receiver. Tests that call Shutdown make their own "G" and
// do not use these two pointers.
class MessageTest : public EngineTest {
 protected:
  // G carries: Rec "G1", Quiet, Rec "G2" (disabled), Ticker "G3".
  MessageTest() {
    g = e.CreateObject("G");
    Rec* r1 = g->AddComponent<Rec>();
    r1->tag = "G1";
    g->AddComponent<Quiet>();
    Rec* r2 = g->AddComponent<Rec>();
    r2->tag = "G2";
    r2->SetEnabled(false);
    g->AddComponent<Ticker>()->tag = "G3";
    other = e.CreateObject("Other");
    // Runs the start-up callbacks and throws their records away, so each test begins with an empty
    // trace.
    Frames(1);
    Take();
  }
  GameObject* g;
  GameObject* other;
};

TEST_F(MessageTest, EveryReceiverInComponentOrderEnabledOrNotBeforeTheSendReturns) {
  eng::LogCapture log;
  // The result is the number of receivers. Quiet has no Ping and is passed over, while the
  // disabled G2 counts, which makes 3.
  EXPECT_EQ(g->SendMessage("Ping"), 3);
  // Adds a mark to the same trace once the send is over. It comes last only if the receivers ran
  // inside the call and were not queued.
  Note("returned");
  EXPECT_EQ(Take(), (Trace{"G1.Ping", "G2.Ping", "G3.Ping", "returned"}));
  EXPECT_EQ(g->SendMessage(eng::Intern("Ping")), 3);  // by a pre-interned id: the same
  EXPECT_EQ(Take(), (Trace{"G1.Ping", "G2.Ping", "G3.Ping"}));
  EXPECT_EQ(log.Errors(), 0);
}

TEST_F(MessageTest, ReceiverRequiredAndInactiveObjects) {
  struct Case {
    const char* name;
    std::function<int()> send;
    int receivers;
    int errors;
  };
  // The count of receivers and the count of errors are checked apart, because an inactive object
  // and a missing receiver both give 0 receivers, and only the send option decides whether that is
  // an error.
  const Case cases[] = {
      {"no receiver, required", [&] { return other->SendMessage("Ping"); }, 0, 1},
      {"no receiver, not required",
       [&] { return other->SendMessage("Ping", {}, SendOptions::DontRequireReceiver); }, 0, 0},
      {"a name nobody registered", [&] { return g->SendMessage("NeverRegisteredAnywhere"); }, 0, 1},
      {"inactive object, required",
       [&] {
         // The result is kept in n so that the object can be made active again before returning.
         // The last row sends to the same object and expects 3 receivers.
         g->SetActive(false);
         int n = g->SendMessage("Ping");
         g->SetActive(true);
         return n;
       },
       0, 1},
      {"inactive object, not required",
       [&] {
         g->SetActive(false);
         int n = g->SendMessage("Ping", 1, SendOptions::DontRequireReceiver);
         g->SetActive(true);
         return n;
       },
       0, 0},
      {"from a component", [&] { return g->GetComponent<Quiet>()->SendMessage("Ping"); }, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    eng::LogCapture log;
    EXPECT_EQ(c.send(), c.receivers);
    EXPECT_EQ(log.Errors(), c.errors) << log.Text();
    Trace got = Take();
    // Switching the object off and on records callbacks of its own, so only the Ping records are
    // kept for the count.
    std::erase_if(got, [](const std::string& s) { return !s.ends_with(".Ping"); });
    EXPECT_EQ(got.size(), static_cast<size_t>(c.receivers));
  }
}

TEST_F(MessageTest, EachArgumentKind) {
  struct Case {
    const char* method;
    Value arg;
    std::string expected;  // as G1 records it; empty: refused with an error
  };
  // Some kinds convert: true reaches an int parameter as 1, and the int 3 reaches a float
  // parameter as 3. A string for an int, an int for a string, and no argument where one is needed
  // are refused.
  const Case cases[] = {
      {"Ping", Value{5}, "G1.Ping"},  // a receiver without a parameter ignores the argument
      {"Ping", Value{std::string("x")}, "G1.Ping"},
      {"TakeInt", Value{7}, "G1.TakeInt(7)"},
      {"TakeInt", Value{true}, "G1.TakeInt(1)"},
      {"TakeFloat", Value{2.5f}, "G1.TakeFloat(2.5)"},
      {"TakeFloat", Value{3}, "G1.TakeFloat(3)"},
      {"TakeString", Value{std::string("hi")}, "G1.TakeString(hi)"},
      {"TakeString", Value{"literal"}, "G1.TakeString(literal)"},
      {"TakeObject", Value{static_cast<eng::Object*>(nullptr)}, "G1.TakeObject(null)"},
      {"TakeInt", Value{std::string("seven")}, ""},
      {"TakeString", Value{4}, ""},
      {"TakeInt", Value{}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " with " + eng::ValueKindName(c.arg));
    eng::LogCapture log;
    g->SendMessage(c.method, c.arg);
    Trace got = Take();
    if (c.expected.empty()) {
      EXPECT_EQ(got, Trace{});
      EXPECT_EQ(log.Errors(), 3);  // one line per receiver that refused it
      EXPECT_TRUE(log.Contains(c.method));
    } else {
      // The three receivers each record the call, but only the first is compared, since the text
      // in the table carries G1's tag.
      ASSERT_EQ(got.size(), 3u);
      EXPECT_EQ(got[0], c.expected);
      EXPECT_EQ(log.Errors(), 0) << log.Text();
    }
  }
  g->SendMessage("TakeObject", Value{other});  // a GameObject* argument arrives as an object
  EXPECT_EQ(Take().front(), "G1.TakeObject(Other)");
}

// The send runs each routine up to its first wait, so the ".0" records are there when it returns.
// The next frame resumes all three, which then end, and the count of routines drops from 3 to 0.
// G2's routine runs although G2 is disabled.
TEST_F(MessageTest, MessageToARoutineMethodStartsARoutine) {
  EXPECT_EQ(g->SendMessage("Blink"), 3);
  EXPECT_EQ(Take(), (Trace{"G1.Blink.0", "G2.Blink.0", "G3.Blink.0"}));
  EXPECT_EQ(e.routineCount(), 3u);
  Frames(1);
  Trace got = Take();
  std::erase_if(got, [](const std::string& s) { return !s.ends_with("Blink.1"); });
  EXPECT_EQ(got, (Trace{"G1.Blink.1", "G2.Blink.1", "G3.Blink.1"}));
  EXPECT_EQ(e.routineCount(), 0u);
}

TEST_F(MessageTest, BroadcastReachesActiveDescendants) {
  GameObject* child = e.CreateObject("Child", &g->transform());
  child->AddComponent<Rec>();
  GameObject* hidden = e.CreateObject("Hidden", &g->transform());
  hidden->AddComponent<Rec>();
  hidden->SetActive(false);
  Take();
  // Three receivers on G and one on Child make 4. Hidden is inactive and is left out. Child's Rec
  // has no tag set, so its record carries the object's name.
  EXPECT_EQ(g->BroadcastMessage("Ping"), 4);
  EXPECT_EQ(Take(), (Trace{"G1.Ping", "G2.Ping", "G3.Ping", "Child.Ping"}));
}

// ---------------------------------------------------------------------------
// Delayed and repeated calls

// The frames (at 60 Hz, counted from 2) in which a Tick or a Ping was recorded.
std::vector<int> TickFrames(eng::Engine& e, int frames) {
  std::vector<int> out;
  for (int f = 0; f < frames; ++f) {
    e.Frame(1.0 / 60);
    for (const std::string& s : TheTrace())
      if (s.ends_with(".Tick") || s.ends_with(".Ping")) out.push_back(f + 2);
    TheTrace().clear();
  }
  return out;
}

TEST_F(MessageTest, DelayedAndRepeatedCallsTable) {
  struct Case {
    const char* name;
    float scale;
    std::function<void(Rec*)> setup;
    std::vector<int> frames;  // in which Tick fired, within frames 2..31
  };
  // A frame lasts 1/60 s and the calls are set up after frame 1. A delay of 0.04 s is 2.4 frames,
  // so it falls due in the third frame after that, frame 4. Repeats are due at 0.14, 0.24 s and so
  // on: 0.14 s is 8.4 frames, which gives frame 10. At scale 0.5 game time gains half a frame per
  // frame, so 0.1 s takes 12 frames and fires in frame 13, against frame 7 on the unscaled clock.
  const Case cases[] = {
      {"a delay of 0, scheduled between frames, fires in the next frame", 1, [](Rec* r) { r->Invoke("Tick", 0); }, {2}},
      {"after 0.04 game seconds", 1, [](Rec* r) { r->Invoke("Tick", 0.04f); }, {4}},
      {"repeated: after 0.04 s, then every 0.1 s", 1, [](Rec* r) { r->InvokeRepeating("Tick", 0.04f, 0.1f); },
       {4, 10, 16, 22, 28}},
      {"nothing at scale 0", 0, [](Rec* r) { r->InvokeRepeating("Tick", 0, 0.02f); }, {}},
      {"on the unscaled clock: fires at scale 0", 0, [](Rec* r) { r->InvokeRealtime("Tick", 0.04f); }, {4}},
      {"on the unscaled clock at scale 0.5 as at 1", 0.5f, [](Rec* r) { r->InvokeRealtime("Tick", 0.1f); }, {7}},
      {"a game-time call at scale 0.5 takes twice as long", 0.5f, [](Rec* r) { r->Invoke("Tick", 0.1f); }, {13}},
      {"an unscaled call survives deactivation and is cancelled like the others", 0,
       [](Rec* r) {
         r->InvokeRealtime("Tick", 0.04f);
         r->InvokeRealtime("Ping", 0.04f);
         r->gameObject()->SetActive(false);
         // TickFrames counts Ping as well as Tick, so a Ping that outlived this cancel would turn
         // the expected {4} into {4, 4}.
         r->CancelInvoke("Ping");
         EXPECT_TRUE(r->IsInvoking("Tick"));
       },
       {4}},
      {"survives deactivation of the object", 1,
       [](Rec* r) {
         r->InvokeRepeating("Tick", 0.04f, 0.1f);
         r->gameObject()->SetActive(false);
       },
       {4, 10, 16, 22, 28}},
      {"keeps running while disabled", 1,
       [](Rec* r) {
         r->Invoke("Tick", 0.04f);
         r->SetEnabled(false);
       },
       {4}},
      {"ends when the object is destroyed", 1,
       [](Rec* r) {
         r->InvokeRepeating("Tick", 0, 0.05f);
         // The hook runs as part of Tick, so the object is destroyed from inside the repeating
         // call. The one firing in frame 2 must be the last.
         r->then["Tick"] = [r] { eng::Engine::Get().Destroy(r->gameObject()); };
       },
       {2}},
      {"ends when the component is removed", 1,
       [](Rec* r) {
         r->InvokeRepeating("Tick", 0.04f, 0.05f);
         eng::Engine::Get().Destroy(r);
       },
       {}},
      {"cancelled from its own callback stays cancelled", 1,
       [](Rec* r) {
         r->InvokeRepeating("Tick", 0.04f, 0.05f);
         // Cancelling while the call is being made must also stop the next repeat from being
         // scheduled.
         r->then["Tick"] = [r] { r->CancelInvoke("Tick"); };
       },
       {4}},
      {"cancel all of the behaviour", 1,
       [](Rec* r) {
         r->Invoke("Tick", 0.04f);
         r->InvokeRepeating("Tick", 0.1f, 0.1f);
         // Without a name, both the single and the repeating call are dropped.
         r->CancelInvoke();
       },
       {}},
      {"cancel by name leaves other names", 1,
       [](Rec* r) {
         r->Invoke("Tick", 0.04f);
         r->Invoke("Ping", 0.04f);
         r->CancelInvoke("Ping");
         EXPECT_FALSE(r->IsInvoking("Ping"));
         EXPECT_TRUE(r->IsInvoking("Tick"));
       },
       {4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts over with a new object and its own time scale, so calls still pending from
    // the row before cannot fire in this one.
    e.Shutdown();
    e.SetTimeScale(c.scale);
    Rec* r = e.CreateObject("G")->AddComponent<Rec>();
    r->tag = "G1";
    e.Frame(1.0 / 60);
    TheTrace().clear();
    c.setup(r);
    // Setting up may itself record callbacks, for instance when it deactivates the object, and
    // these do not belong to the frames counted next.
    TheTrace().clear();
    EXPECT_EQ(TickFrames(e, 30), c.frames);
    e.SetTimeScale(1);
  }
}

// Due calls fire after Update in the same frame, so a call scheduled inside
// Update with no delay is due at once: it must still wait for the next frame.
TEST_F(MessageTest, ACallScheduledInsideUpdateNeverFiresInThatFrame) {
  struct Case {
    const char* name;
    float scale;
    std::function<void(Rec*)> schedule;
    std::vector<int> frames;  // in which Tick fired, within frames 2..11
  };
  // In the repeating row the call is set up in frame 2 and 0.05 s is three frames, so the later
  // calls come in frames 5, 8 and 11. Had the period counted from the first firing in frame 3,
  // they would come in 6 and 9.
  const Case cases[] = {
      {"a delay of 0", 1, [](Rec* r) { r->Invoke("Tick", 0); }, {3}},
      // The first call waits a frame; the period still counts from frame 2.
      {"repeated with no delay, every 0.05 s", 1, [](Rec* r) { r->InvokeRepeating("Tick", 0, 0.05f); }, {3, 5, 8, 11}},
      {"on the unscaled clock with no delay", 0, [](Rec* r) { r->InvokeRealtime("Tick", 0); }, {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    e.Shutdown();
    e.SetTimeScale(c.scale);
    Ticker* t = e.CreateObject("G")->AddComponent<Ticker>();
    e.Frame(1.0 / 60);
    bool scheduled = false;
    // The hook runs in each Update, and the flag keeps it from scheduling the call again every
    // frame.
    t->then["Update"] = [&] {  // in the first frame TickFrames runs, counted as 2
      if (!scheduled) c.schedule(t);
      scheduled = true;
    };
    TheTrace().clear();
    EXPECT_EQ(TickFrames(e, 10), c.frames);
    // The hook refers to locals of this loop pass, so it is removed before they go out of scope.
    t->then.clear();
    e.SetTimeScale(1);
  }
}

TEST_F(MessageTest, DelayedCallOfAnUnregisteredMethodIsAnError) {
  eng::LogCapture log;
  Rec* r = g->GetComponent<Rec>();
  // The name is checked when the call is scheduled: the error is there without a frame having run,
  // and nothing is left pending under that name.
  r->Invoke("NoSuchMethod", 0);
  EXPECT_EQ(log.Errors(), 1);
  EXPECT_TRUE(log.Contains("NoSuchMethod"));
  EXPECT_FALSE(r->IsInvoking("NoSuchMethod"));
}

}  // namespace
}  // namespace coretest
