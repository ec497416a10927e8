// Destruction, run-time components, scenes and survivors, handles, find,
// transforms, focus and random numbers.
#include <cmath>
#include <map>
#include <set>

#include "engine/content/scene_loader.h"
#include "recorder.h"

namespace coretest {
namespace {

using eng::GameObject;
using eng::Vec3;

// A text that fails to build is recorded as a test failure, but the list is still returned, so the
// caller goes on with whatever roots were filled in.
std::vector<std::unique_ptr<GameObject>> Build(const char* text) {
  std::vector<std::unique_ptr<GameObject>> roots;
  EXPECT_TRUE(eng::BuildSceneFromText("test.json", text, roots));
  return roots;
}

// ---------------------------------------------------------------------------
// Deferred destruction

TEST_F(EngineTest, DestroyIsDeferredToTheDestructionStep) {
  Ticker* killer = Make<Ticker>("Killer");
  Rec* parent = Make("P");
  Rec* child = Make("C", parent->gameObject());
  Make("D", child->gameObject());
  // The note from the Render phase marks a place in the trace, so the expected order shows that
  // destruction has finished before rendering begins.
  e.AddPhaseHook(eng::Phase::Render, [] { Note("Render"); });
  // A frame of 0.001 s is far shorter than the 0.02 s fixed step, which keeps FixedUpdate notes
  // out of the exact traces compared below.
  Frames(1, 0.001);
  Take();
  // These handles are taken before the destruction because the raw pointers dangle afterwards; the
  // checks after the frame may use only the handles.
  eng::Ref<GameObject> p = parent->gameObject(), c = child->gameObject();
  eng::Ref<Rec> cr = child;
  killer->then["Update"] = [&] {
    e.Destroy(parent->gameObject());
    EXPECT_TRUE(p->IsDestroyPending());
    killer->then.erase("Update");
  };
  // LateUpdate comes after the Destroy call in the same frame, so finding P/C here shows that a
  // pending object can still be looked up.
  killer->then["LateUpdate"] = [&] {
    Note(e.FindByPath("P/C") ? "C still there" : "C gone");
    killer->then.erase("LateUpdate");
  };
  Frames(1, 0.001);
  // The whole subtree is disabled first, parent before child, and only then does OnDestroy run in
  // the same order. An OnDisable handler can therefore still reach its parent and children.
  EXPECT_EQ(Take(), (Trace{"Killer.Update", "Killer.LateUpdate", "C still there", "P.OnDisable", "C.OnDisable",
                           "D.OnDisable", "P.OnDestroy", "C.OnDestroy", "D.OnDestroy", "Render"}));
  EXPECT_FALSE(p);
  EXPECT_FALSE(c);
  EXPECT_FALSE(cr);
  EXPECT_EQ(e.FindRoot("P"), nullptr);
}

// The delay counts scaled game time, not real time. At scale 1 a frame adds 0.0167 s, so 0.04 s is
// passed in the third frame after the call; at scale 0.5 a frame adds 0.0083 s and it takes five.
TEST_F(EngineTest, DestroyAfterGameSeconds) {
  struct Case {
    float scale;
    float delay;
    int goneAfterFrame;  // 0: still there after 30 frames
  };
  const Case cases[] = {{1, 0.04f, 4}, {0.5f, 0.04f, 6}, {0, 0.04f, 0}, {1, 0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << " delay " << c.delay);
    // Each case starts from an emptied engine, so an object left over from the case before, such
    // as the one that outlives scale 0, can't disturb the next.
    e.Shutdown();
    e.SetTimeScale(c.scale);
    Rec* r = Make("X");
    e.Frame(1.0 / 60);
    const uint64_t start = e.time().frameCount;
    e.Destroy(r->gameObject(), c.delay);
    eng::Ref<GameObject> ref = r->gameObject();
    int gone = 0;
    // Thirty frames are half a second of real time, well past both 0.04 s deadlines. At scale 0
    // game time stands still, so the loop runs out and gone stays 0.
    for (int f = 0; f < 30 && !gone; ++f) {
      e.Frame(1.0 / 60);
      // The frame that was current when Destroy was called counts as 1. An object that vanishes in
      // the third frame after it therefore gives 4, and a zero delay, which takes effect in the
      // next frame, gives 2.
      if (!ref) gone = static_cast<int>(e.time().frameCount - start + 1);
    }
    EXPECT_EQ(gone, c.goneAfterFrame);
    e.SetTimeScale(1);
  }
}

// ---------------------------------------------------------------------------
// Components at run time

TEST_F(EngineTest, ComponentsAddedAndRemovedAtRunTime) {
  GameObject* g = e.CreateObject("G");
  Ticker* a = g->AddComponent<Ticker>();
  a->tag = "A";
  Frames(1, 0.001);
  Take();
  // Awake and OnEnable run inside AddComponent, before the caller can set the tag, so their notes
  // carry the object's name G.
  Rec* b = g->AddComponent<Rec>();  // wakes at once, starts next frame
  b->tag = "B";
  EXPECT_EQ(Take(), (Trace{"G.Awake", "G.OnEnable"}));  // the tag is set after AddComponent returned
  eng::Ref<Rec> ar = a;
  a->StartCoroutine(NextFrameLoop("A.routine"));
  // The interval equals the frame length used below, so a call that outlived the component would
  // fall due in that frame and show up in the trace.
  a->InvokeRepeating("Tick", 0, 0.001f);
  // Drops what the routine notes when it is started, so the next trace holds only the effects of
  // Destroy.
  Take();
  // Destroying a component differs from destroying an object: the callbacks run within the call,
  // and only the removal from memory waits for the frame.
  e.Destroy(a);  // OnDisable and OnDestroy at once
  EXPECT_EQ(Take(), (Trace{"A.OnDisable", "A.OnDestroy"}));
  // GetComponent already skips the destroyed component, while components() still counts it until
  // the frame has run. Code that walks components() directly can meet such an entry.
  EXPECT_EQ(g->GetComponent<Ticker>(), nullptr);
  EXPECT_TRUE(ar);  // still in memory until the end of the frame
  EXPECT_EQ(g->components().size(), 2u);
  Frames(1, 0.001);
  EXPECT_EQ(Take(), (Trace{"B.Start"}));  // no Update, routine or delayed call of A
  EXPECT_FALSE(ar);
  EXPECT_EQ(g->components().size(), 1u);
  EXPECT_EQ(g->GetComponent<Rec>(), b);
}

// ---------------------------------------------------------------------------
// Scenes and survivors

TEST_F(EngineTest, LoadingASceneKeepsSurvivorsAndWakesTheNewSceneFirst) {
  std::map<std::string, std::string> files = {
      {"One", R"({"objects": [{"name": "A", "components": [{"type": "TestRec"}]}]})"},
      {"Two", R"({"objects": [{"name": "B", "components": [{"type": "TestRec"}, {"type": "TestSceneProbe"}]},
                             {"name": "C", "components": [{"type": "TestRec"}]}]})"},
  };
  // The builder holds files by reference, so the Broken entry added near the end of the test is
  // visible to it without setting a new builder.
  e.SetSceneBuilder([&](const std::string& name, std::vector<std::unique_ptr<GameObject>>& roots) {
    return eng::BuildSceneFromText(name + ".json", files[name], roots);
  });
  int hooks = 0;
  e.AddAfterFirstSceneHook([&] { ++hooks; Note("after first scene"); });
  // With scene Two, the suffix proves that C, the last object in the file, has been built before
  // the listener runs, not just the first one.
  e.AddSceneLoadedListener([&](const std::string& n) {
    // Every object of the new scene is awake and findable.
    Note("loaded " + n + (e.Find("C") && e.Find("C")->GetComponent<Rec>() ? " with C" : ""));
  });
  ASSERT_TRUE(e.LoadScene("One"));
  // LoadScene has accepted the scene, but the switch waits for the next frame, so the active name
  // is still empty and A hasn't woken.
  EXPECT_EQ(e.activeSceneName(), "");
  Rec* keeper = Make("Keeper");
  e.DontDestroyOnLoad(keeper->gameObject());
  Rec* child = Make("KeeperChild", keeper->gameObject());
  {
    eng::LogCapture log;
    // KeeperChild is already kept through its parent. The refused call logs one error and changes
    // nothing, as the later Find of KeeperChild shows.
    e.DontDestroyOnLoad(child->gameObject());  // only roots survive
    EXPECT_EQ(log.Errors(), 1);
  }
  Take();
  Frames(1);
  // Waking and starting are separate passes. A wakes during the switch, then the listener and the
  // hook run, and only then do the Start calls come, with the waiting survivors ahead of the new
  // scene's A.
  EXPECT_EQ(Take(), (Trace{"A.Awake", "A.OnEnable", "loaded One", "after first scene", "Keeper.Start",
                           "KeeperChild.Start", "A.Start"}));
  EXPECT_EQ(e.activeSceneName(), "One");

  ASSERT_TRUE(e.LoadScene("Two"));
  Frames(1);
  // The old scene is torn down completely before anything of the new one wakes. The components of
  // B are then handled one by one, each awake and enabled before the next, and B is done before C
  // begins. Keeper adds no line because survivors are neither woken nor started again.
  EXPECT_EQ(Take(), (Trace{"A.OnDisable", "A.OnDestroy", "B.Awake", "B.OnEnable", "B.Awake in Two", "C.Awake",
                           "C.OnEnable", "loaded Two with C", "B.Start", "C.Start"}));
  // The hook belongs to the first scene only; the second load has not run it again.
  EXPECT_EQ(hooks, 1);
  EXPECT_EQ(e.Find("Keeper"), keeper->gameObject());
  EXPECT_EQ(e.Find("KeeperChild"), child->gameObject());
  EXPECT_TRUE(keeper->gameObject()->IsSurvivor());

  // A load that fails leaves the current scene in place.
  files["Broken"] = R"({"objects": [{"name": "X", "components": [{"type": "NoSuchType"}]}]})";
  {
    eng::LogCapture log;
    // The scene is built during the call itself, so an unknown component type is reported through
    // the return value and not in a later frame.
    EXPECT_FALSE(e.LoadScene("Broken"));
    EXPECT_EQ(log.Errors(), 1);
  }
  // Frames are run after the failure because an accepted load takes effect in a frame; an empty
  // trace shows that nothing was left queued.
  Frames(2);
  EXPECT_EQ(Take(), Trace{});
  EXPECT_EQ(e.activeSceneName(), "Two");
  EXPECT_NE(e.Find("B"), nullptr);
}

// A background load needs one frame more than LoadScene. The first frame leaves the operation
// unfinished with no callbacks, and the second switches scenes and also runs B's Start.
TEST_F(EngineTest, BackgroundLoadCompletesOnALaterFrame) {
  e.SetSceneBuilder([](const std::string& name, std::vector<std::unique_ptr<GameObject>>& roots) {
    return eng::BuildSceneFromText(name, R"({"objects": [{"name": "B", "components": [{"type": "TestRec"}]}]})",
                                   roots);
  });
  auto op = e.LoadSceneAsync("Bg");
  Frames(1);
  EXPECT_FALSE(op->isDone);
  EXPECT_EQ(Take(), Trace{});
  Frames(1);
  EXPECT_TRUE(op->isDone);
  EXPECT_FALSE(op->failed);
  EXPECT_EQ(Take(), (Trace{"B.Awake", "B.OnEnable", "B.Start"}));
}

// ---------------------------------------------------------------------------
// Handles

TEST_F(EngineTest, StaleRefsReadNullEvenWhenTheSlotIsReused) {
  Rec* r = Make("X");
  eng::Ref<GameObject> go = r->gameObject();
  eng::Ref<Rec> comp = r;
  e.Destroy(r->gameObject());
  // Marking an object for destruction doesn't clear its handles; they turn null when the object
  // really goes.
  EXPECT_EQ(go.Get(), r->gameObject());  // pending until the destruction step
  Frames(1);
  EXPECT_EQ(go.Get(), nullptr);
  EXPECT_EQ(comp.Get(), nullptr);
  EXPECT_FALSE(go);
  // New objects take the freed slots; the old handles still read null.
  bool reused = false;
  // Creates objects until one lands in the freed slot, with 64 as an upper limit so the loop ends
  // even if slots aren't reused.
  for (int i = 0; i < 64 && !reused; ++i) {
    GameObject* n = e.CreateObject("N" + std::to_string(i));
    reused = n->Id().index == go.Id().index;
    // At the moment of reuse the index is equal but the whole id must still differ. That
    // difference is what stops an old handle from resolving to the new object.
    EXPECT_NE(n->Id(), go.Id());
  }
  EXPECT_TRUE(reused);
  EXPECT_EQ(go.Get(), nullptr);
  EXPECT_EQ(comp.Get(), nullptr);
  EXPECT_EQ(eng::ResolveObject(go.Id()), nullptr);
}

// ---------------------------------------------------------------------------
// Find

TEST_F(EngineTest, FindByNamePathAndType) {
  e.SetSceneNow("S", Build(R"({"objects": [
      {"name": "Root", "children": [
        {"name": "A", "children": [{"name": "B", "components": [{"type": "TestQuiet"}]}]},
        {"name": "Off", "active": false, "children": [{"name": "C", "components": [{"type": "TestTicker"}]}]}]},
      {"name": "Hidden", "active": false}]})"));
  // Keep is created outside the scene text and made a survivor, so the cases below also show that
  // searches reach survivors.
  GameObject* keep = e.CreateObject("Keep");
  keep->AddComponent<Rec>();
  e.DontDestroyOnLoad(keep);
  struct Case {
    const char* query;
    const char* find;        // path of what Find returns, "" for none
    const char* findByPath;  // path of what FindByPath returns, "" for none
  };
  // Find with a bare name searches at any depth but passes over inactive objects and all below
  // them, so C gives nothing. FindByPath starts at the roots and accepts inactive objects:
  // Root/Off/C is found, while a bare B isn't, as no root has that name.
  const Case cases[] = {
      {"B", "Root/A/B", ""},          {"C", "", ""},
      {"Root/A/B", "Root/A/B", "Root/A/B"}, {"Root/Off/C", "", "Root/Off/C"},
      {"Hidden", "", "Hidden"},       {"Keep", "Keep", "Keep"},
      {"Root/Nope", "", ""},          {"Nope", "", ""},
  };
  // Turns a null result into an empty string, so a failed search compares with the "" in the
  // table.
  auto path = [](GameObject* g) { return g ? g->Path() : std::string(); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(path(e.Find(c.query)), c.find);
    EXPECT_EQ(path(e.FindByPath(c.query)), c.findByPath);
  }
  EXPECT_EQ(path(e.FindRoot("Hidden")), "Hidden");
  EXPECT_EQ(e.FindObjectOfType<Quiet>()->gameObject()->Path(), "Root/A/B");
  EXPECT_EQ(e.FindObjectOfType<Ticker>(), nullptr);
  // The argument true widens the search to inactive objects, which is the only way to reach the
  // Ticker under Off.
  EXPECT_EQ(e.FindObjectOfType<Ticker>(true)->gameObject()->Path(), "Root/Off/C");
  EXPECT_EQ(e.FindObjectsOfType<Rec>().size(), 1u);      // Keep's; C is inactive
  EXPECT_EQ(e.FindObjectsOfType<Rec>(true).size(), 2u);  // a Ticker is a Rec
  GameObject* root = e.FindRoot("Root");
  // The search covers grandchildren as well as direct children: Quiet sits two levels below Root.
  EXPECT_EQ(root->GetComponentInChildren<Quiet>(), e.Find("B")->GetComponent<Quiet>());
  EXPECT_EQ(root->GetComponentInChildren<Ticker>(), nullptr);
  EXPECT_NE(root->GetComponentInChildren<Ticker>(true), nullptr);
  // The search upwards begins with the object itself, so B finds its own component although no
  // parent has one.
  EXPECT_EQ(e.Find("B")->GetComponentInParent<Quiet>(), e.Find("B")->GetComponent<Quiet>());
}

// ---------------------------------------------------------------------------
// Transforms

void ExpectNear(Vec3 a, Vec3 b) {
  EXPECT_NEAR(a.x, b.x, 1e-4f);
  EXPECT_NEAR(a.y, b.y, 1e-4f);
  EXPECT_NEAR(a.z, b.z, 1e-4f);
}

TEST_F(EngineTest, WorldPositionThroughRotatedAndScaledParents) {
  struct Case {
    Vec3 parentPos;
    float parentRot;
    Vec3 parentScale;
    Vec3 childLocal;
    Vec3 world;
  };
  // A local point is scaled, then rotated, then moved. In the fourth case (1,0) becomes (2,0),
  // turns to (0,2) and lands at (1,4). In the last, (0,2) shrinks to (0,1), turns by -90 to (1,0)
  // and lands at (6,0); rotating before scaling would give (7,0).
  const Case cases[] = {
      {{0, 0, 0}, 0, {1, 1, 1}, {1, 2, 0}, {1, 2, 0}},
      {{1, 2, 0}, 0, {1, 1, 1}, {1, 0, 0}, {2, 2, 0}},
      {{1, 2, 0}, 90, {1, 1, 1}, {1, 0, 0}, {1, 3, 0}},     // counter-clockwise
      {{1, 2, 0}, 90, {2, 2, 1}, {1, 0, 0}, {1, 4, 0}},
      {{0, 0, 0}, 0, {2, 3, 1}, {1, 1, 0}, {2, 3, 0}},      // non-uniform
      {{0, 0, 1}, 180, {1, 1, 1}, {1, 1, 2}, {-1, -1, 3}},  // z adds up
      {{5, 0, 0}, -90, {1, 0.5f, 1}, {0, 2, 0}, {6, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rot " << c.parentRot << " local " << c.childLocal.x << "," << c.childLocal.y);
    e.Shutdown();
    GameObject* p = e.CreateObject("P");
    p->transform().SetLocalPosition(c.parentPos);
    p->transform().SetLocalRotation(c.parentRot);
    p->transform().SetLocalScale(c.parentScale);
    GameObject* ch = e.CreateObject("C", &p->transform());
    ch->transform().SetLocalPosition(c.childLocal);
    ExpectNear(ch->transform().position(), c.world);
    // The inverse must undo the steps in reverse order, which needs scales other than zero; the
    // table keeps to those.
    ExpectNear(p->transform().InverseTransformPoint(c.world), c.childLocal);
    // A grandchild at the origin sits where the child is.
    GameObject* gc = e.CreateObject("G", &ch->transform());
    ExpectNear(gc->transform().position(), c.world);
    // Setting the world position writes the local one through the parents.
    ch->transform().SetPosition(c.world);
    ExpectNear(ch->transform().localPosition(), c.childLocal);
  }
}

// Follows B through three parent changes in a row, each starting from the state the last one left.
TEST_F(EngineTest, SetParentKeepsTheWorldPositionWhenAsked) {
  GameObject* a = e.CreateObject("A");
  a->transform().SetLocalPosition({3, 1, 0});
  a->transform().SetLocalRotation(90);
  a->transform().SetLocalScale({2, 2, 1});
  GameObject* b = e.CreateObject("B");
  b->transform().SetLocalPosition({1, 1, 0});
  b->transform().SetLocalRotation(30);

  // To stay at (1,1) under A, B gets new local values: the offset (-2,0) from A, turned back by 90
  // degrees, is (0,2), and halved for A's scale it is (0,1). The local rotation becomes -60 and
  // the local scale 0.5.
  b->transform().SetParent(&a->transform(), true);
  EXPECT_EQ(b->parent(), a);
  ExpectNear(b->transform().position(), {1, 1, 0});
  EXPECT_NEAR(b->transform().rotation(), 30, 1e-3);
  ExpectNear(b->transform().lossyScale(), {1, 1, 1});
  EXPECT_EQ(e.FindRoot("B"), nullptr);

  b->transform().SetParent(nullptr, true);  // back to a root, still in place
  EXPECT_EQ(e.FindRoot("B"), b);
  ExpectNear(b->transform().position(), {1, 1, 0});
  EXPECT_NEAR(b->transform().rotation(), 30, 1e-3);

  // With false the world position is free to jump: the local (1,1) is now read in A's space.
  b->transform().SetParent(&a->transform(), false);  // keeps the local values instead
  ExpectNear(b->transform().localPosition(), {1, 1, 0});
  ExpectNear(b->transform().position(), {1, 3, 0});  // (3,1) + rot90 of (2,2)

  eng::LogCapture log;
  // Accepting this would close a loop in the hierarchy, and a walk up to the root would not end.
  // The call logs one error and A stays a root.
  a->transform().SetParent(&b->transform());  // under its own child: refused
  EXPECT_EQ(log.Errors(), 1);
  EXPECT_EQ(a->parent(), nullptr);
}

// The object loses and regains its active state through its parent alone, without a SetActive call
// of its own.
TEST_F(EngineTest, ReparentingUnderAnInactiveParentDeactivates) {
  Rec* r = Make("X");
  GameObject* off = e.CreateObject("Off");
  off->SetActive(false);
  Take();
  // The routine runs up to its first wait inside this call, which is why L.0 is the first note in
  // the trace below.
  r->StartCoroutine(NextFrameLoop("L"));
  r->transform().SetParent(&off->transform());
  EXPECT_FALSE(r->gameObject()->activeInHierarchy());
  r->transform().SetParent(nullptr);
  EXPECT_TRUE(r->gameObject()->activeInHierarchy());
  Frames(1);
  // No L.1 follows, although X is active again when the frame runs: deactivation ended the
  // routine, and becoming active doesn't resume it. The Start that was still due isn't lost and
  // runs once.
  EXPECT_EQ(Take(), (Trace{"L.0", "X.OnDisable", "X.OnEnable", "X.Start"}));
}

TEST_F(EngineTest, SiblingOrder) {
  GameObject* p = e.CreateObject("P");
  for (const char* n : {"a", "b", "c", "d"}) e.CreateObject(n, &p->transform());
  auto order = [&] {
    std::string s;
    for (auto& ch : p->children()) s += ch->name();
    return s;
  };
  // The steps build on each other, so each expected order is also the starting point of the next
  // step.
  struct Step {
    const char* name;
    int op;  // 0 SetAsLastSibling, 1 SetAsFirstSibling, 2 SetSiblingIndex(arg)
    int arg;
    const char* after;
  };
  // An index counts positions after the object has been taken out: moving b to 2 in cbda leaves
  // cda and gives cdba. An index past the end, such as 99, means the last place, and making the
  // last child last again changes nothing.
  const Step steps[] = {
      {"a", 0, 0, "bcda"}, {"c", 1, 0, "cbda"}, {"b", 2, 2, "cdba"},
      {"a", 2, 0, "acdb"}, {"d", 2, 99, "acbd"}, {"d", 0, 0, "acbd"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.name << " op " << s.op);
    eng::Transform& t = *p->transform().Find(s.name);
    if (s.op == 0) t.SetAsLastSibling();
    else if (s.op == 1) t.SetAsFirstSibling();
    else t.SetSiblingIndex(s.arg);
    EXPECT_EQ(order(), s.after);
    EXPECT_EQ(p->transform().GetChild(3), p->transform().Find(std::string(1, s.after[3])));  // drawn on top
  }
  EXPECT_EQ(p->transform().Find("b")->GetSiblingIndex(), 2);
  // Roots have a sibling order too.
  GameObject* q = e.CreateObject("Q");
  // P is the only other root and was created first, so Q starts at index 1.
  EXPECT_EQ(q->transform().GetSiblingIndex(), 1);
  q->transform().SetAsFirstSibling();
  EXPECT_EQ(e.sceneRoots().front().get(), q);
}

// ---------------------------------------------------------------------------
// Focus

TEST_F(EngineTest, FocusArrivesBetweenFramesToEveryBehaviour) {
  Ticker* t = Make<Ticker>("T");
  Rec* off = Make("Disabled");
  // A disabled component still gets focus messages, unlike its per-frame callbacks, so it appears
  // in the expected trace.
  off->SetEnabled(false);
  Rec* keep = Make("Keep");
  e.DontDestroyOnLoad(keep->gameObject());
  Frames(1, 0.001);
  Take();
  // Losing and regaining focus leaves the state as it was, yet both changes must arrive in order;
  // they aren't merged or dropped.
  e.SetFocus(false);
  e.SetFocus(true);
  EXPECT_EQ(Take(), Trace{});  // nothing until the next frame
  Frames(1, 0.001);
  EXPECT_EQ(Take(), (Trace{"T.OnApplicationFocus(0)", "Disabled.OnApplicationFocus(0)", "Keep.OnApplicationFocus(0)",
                           "T.OnApplicationFocus(1)", "Disabled.OnApplicationFocus(1)", "Keep.OnApplicationFocus(1)",
                           "T.Update", "T.LateUpdate"}));
  // A second frame shows that delivered changes are removed from the queue and not sent again.
  Frames(1, 0.001);
  EXPECT_EQ(Take(), (Trace{"T.Update", "T.LateUpdate"}));
  (void)t;
}

// ---------------------------------------------------------------------------
// Random numbers

TEST_F(EngineTest, SeededRandomNumbersRepeat) {
  // Seeds anew on each call, so two calls with one seed must agree in the float draws and in the
  // integer draws that follow them.
  auto draw = [&](uint64_t seed) {
    e.Seed(seed);
    std::vector<float> v;
    for (int i = 0; i < 50; ++i) v.push_back(e.RandomRange(-2.0f, 3.0f));
    // The integers are stored as floats to share one vector; values this small convert exactly.
    for (int i = 0; i < 50; ++i) v.push_back(static_cast<float>(e.RandomRange(5, 9)));
    return v;
  };
  const std::vector<float> a = draw(42), b = draw(42), c = draw(43);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  // The two overloads treat the upper bound differently: floats may reach 3, while integers stay
  // below 9, so 8 is the largest.
  for (size_t i = 0; i < 50; ++i) {
    EXPECT_GE(a[i], -2.0f);
    EXPECT_LE(a[i], 3.0f);
    EXPECT_GE(a[50 + i], 5.0f);
    EXPECT_LT(a[50 + i], 9.0f);
  }
  EXPECT_EQ(e.RandomRange(4, 4), 4);  // an empty range gives its minimum
  std::set<int> seen;
  // With 200 draws from four values, missing one is practically impossible. Comparing the whole
  // set also catches a stray 4, the excluded upper bound.
  for (int i = 0; i < 200; ++i) seen.insert(e.RandomRange(0, 4));
  EXPECT_EQ(seen, (std::set<int>{0, 1, 2, 3}));
}

}  // namespace
}  // namespace coretest

namespace coretest {
namespace {

TEST_F(EngineTest, DestroyingTwiceOrParentAndChildCallsOnDestroyOnce) {
  Rec* p = Make("P");
  Rec* c = Make("C", p->gameObject());
  Rec* solo = Make("S");
  Frames(1);
  Take();
  // C is requested before its parent, so it goes first and by itself; when P follows, its subtree
  // no longer includes C, and C gets no second OnDestroy.
  e.Destroy(c->gameObject());
  e.Destroy(p->gameObject());
  e.Destroy(solo->gameObject());
  // A delayed request for an object already marked neither postpones the first one nor adds
  // callbacks.
  e.Destroy(solo->gameObject(), 0.5f);
  // Creates an object while the destruction step is running. It must wake normally, start later
  // and not be swept away with the others, so it is the one root left at the end.
  solo->then["OnDestroy"] = [this] { Make("BornInOnDestroy"); };
  Frames(3);
  EXPECT_EQ(Take(), (Trace{"C.OnDisable", "C.OnDestroy", "P.OnDisable", "P.OnDestroy", "S.OnDisable", "S.OnDestroy",
                           "BornInOnDestroy.Awake", "BornInOnDestroy.OnEnable", "BornInOnDestroy.Start"}));
  EXPECT_EQ(e.sceneRoots().size(), 1u);
}

// A child of a surviving object that is moved to the root stays among the
// survivors ("a root of the object's scene").
TEST_F(EngineTest, ChildOfASurvivorMovedToTheRootStillSurvives) {
  // Fresh has no components and so leaves no notes; the trace after the load can hold only the
  // teardown of the old objects.
  e.SetSceneBuilder([](const std::string& name, std::vector<std::unique_ptr<GameObject>>& roots) {
    return eng::BuildSceneFromText(name, R"({"objects": [{"name": "Fresh"}]})", roots);
  });
  Rec* keeper = Make("Keeper");
  e.DontDestroyOnLoad(keeper->gameObject());
  Rec* child = Make("Child", keeper->gameObject());
  Rec* plain = Make("Plain");
  // From here on Child can't rely on Keeper to survive; it has to be kept among the survivors as a
  // root of its own.
  child->transform().SetParent(nullptr, true);
  EXPECT_TRUE(child->gameObject()->IsSurvivor());
  EXPECT_FALSE(plain->gameObject()->IsSurvivor());
  Frames(1);
  Take();
  ASSERT_TRUE(e.LoadScene("Next"));
  Frames(1);
  // Plain is the control: it is a root just like Child, but it belongs to the scene and goes with
  // it.
  EXPECT_EQ(Take(), (Trace{"Plain.OnDisable", "Plain.OnDestroy"}));
  EXPECT_NE(e.Find("Child"), nullptr);
  EXPECT_NE(e.Find("Fresh"), nullptr);
}

}  // namespace
}  // namespace coretest
