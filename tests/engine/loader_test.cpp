// The scene loader: a good file with every kind of field and reference, and
// broken files that each give exactly one error line and build nothing.
#include "engine/content/scene_loader.h"
#include "engine/core/fields.h"
#include "recorder.h"

namespace coretest {
namespace {

using eng::GameObject;

// Gives the loader tests one component with scalar, vector, colour, rectangle, pointer, weak
// reference and list fields. The starting values matter: a field the scene text leaves out, or one
// that points into a template that was left out, has to keep them. Linker writes nothing to the
// trace, so the callbacks the tests see come from Rec.
class Linker : public eng::Component {
 public:
  ENG_COMPONENT(TestLinker)
  int count = 3;  // documented default, kept when the file does not name it
  float speed = 0;
  bool flag = false;
  std::string label = "none";
  eng::Vec2 v2{};
  eng::Vec3 v3{};
  eng::Color color{};
  eng::Rect rect{};
  // The raw pointers start as null, so a null after loading means the loader left the field alone,
  // while a wrong target would show up as some other address.
  GameObject* target = nullptr;
  eng::Transform* where = nullptr;
  Rec* rec = nullptr;
  eng::Ref<GameObject> weak;
  std::vector<GameObject*> list;
  std::vector<int> numbers;
  // Ties each key a scene text may use to its member. The strings here are also what error lines
  // print after the type name, as in "TestLinker.count", so renaming one means changing the scene
  // texts and the expected messages with it.
  static void Describe(eng::ClassBuilder<Linker>& c) {
    c.Field("count", &Linker::count);
    c.Field("speed", &Linker::speed);
    c.Field("flag", &Linker::flag);
    c.Field("label", &Linker::label);
    c.Field("v2", &Linker::v2);
    c.Field("v3", &Linker::v3);
    c.Field("color", &Linker::color);
    c.Field("rect", &Linker::rect);
    c.Field("target", &Linker::target);
    c.Field("where", &Linker::where);
    c.Field("rec", &Linker::rec);
    c.Field("weak", &Linker::weak);
    c.Field("list", &Linker::list);
    c.Field("numbers", &Linker::numbers);
  }
};

class LoaderTest : public EngineTest {
 protected:
  // The type has to be registered before a text naming "TestLinker" is built, or the loader would
  // report an unknown component. The fixture is constructed anew for each test, so this call is
  // repeated within one run of the program.
  LoaderTest() { eng::RegisterComponent<Linker>(); }
};

// Builds one scene that covers the field kinds, checks the values on the objects before the engine
// has them, and then hands the objects over to see what wakes.
TEST_F(LoaderTest, GoodSceneResolvesEveryField) {
  std::vector<std::unique_ptr<GameObject>> roots;
  eng::LogCapture log;
  ASSERT_TRUE(eng::BuildSceneFromText("good.json", R"({"objects": [
    {"name": "A", "position": [1, 2], "rotation": 45, "scale": [2, 3, 1],
     "components": [{"type": "TestLinker", "speed": 1.5, "flag": true, "label": "hi",
                     "v2": [1, 2], "v3": [1, 2, 3], "color": "#FF000080", "rect": [0, 1, 2, 3],
                     "target": "B/Inner", "where": "A/Kid", "rec": "B", "weak": "A",
                     "list": ["B", "B/Inner", null], "numbers": [4, 5]}],
     "children": [{"name": "Kid", "active": false}]},
    {"name": "B", "components": [{"type": "TestRec", "count": 7, "enabled": false}],
     "children": [{"name": "Inner"}]}]})",
                                      roots));
  EXPECT_EQ(log.Errors(), 0) << log.Text();
  // Building must run no callbacks. Rec would have recorded an Awake here if the loader had woken
  // B.
  EXPECT_EQ(Take(), Trace{});  // built, not woken
  ASSERT_EQ(roots.size(), 2u);
  GameObject* a = roots[0].get();
  GameObject* b = roots[1].get();
  Linker* l = a->GetComponent<Linker>();
  ASSERT_NE(l, nullptr);
  // The text gives no "count", so the member keeps its initial 3.
  EXPECT_EQ(l->count, 3);
  EXPECT_FLOAT_EQ(l->speed, 1.5f);
  EXPECT_TRUE(l->flag);
  EXPECT_EQ(l->label, "hi");
  EXPECT_EQ(l->v2, (eng::Vec2{1, 2}));
  EXPECT_EQ(l->v3, (eng::Vec3{1, 2, 3}));
  // "#FF000080" is read as red, green, blue, alpha, two hex digits each: FF is 255/255 = 1, 00 is
  // 0, and 80 is 128, so alpha is 128/255, about 0.502.
  EXPECT_FLOAT_EQ(l->color.r, 1.0f);
  EXPECT_FLOAT_EQ(l->color.g, 0.0f);
  EXPECT_NEAR(l->color.a, 128 / 255.0f, 1e-6);
  EXPECT_EQ(l->rect, (eng::Rect{0, 1, 2, 3}));
  GameObject* inner = b->transform().Find("Inner")->gameObject();
  EXPECT_EQ(l->target, inner);  // a root that comes later in the file
  // The path names an object, and the field's type decides what is stored: a Transform field gets
  // the object's transform, and the Rec field below gets the Rec found on "B".
  EXPECT_EQ(l->where, a->transform().Find("Kid"));
  EXPECT_EQ(l->rec, b->GetComponent<Rec>());
  EXPECT_EQ(l->weak.Get(), a);
  // A null in the list stays as an entry of its own, so the items after it would keep their
  // positions.
  EXPECT_EQ(l->list, (std::vector<GameObject*>{b, inner, nullptr}));
  EXPECT_EQ(l->numbers, (std::vector<int>{4, 5}));
  EXPECT_EQ(b->GetComponent<Rec>()->count, 7);
  EXPECT_FALSE(b->GetComponent<Rec>()->enabled());
  // The file gives the position only two numbers, and z then stays 0. The scale is given with all
  // three.
  EXPECT_EQ(a->transform().localPosition(), (eng::Vec3{1, 2, 0}));
  EXPECT_FLOAT_EQ(a->transform().localRotation(), 45);
  EXPECT_EQ(a->transform().localScale(), (eng::Vec3{2, 3, 1}));
  EXPECT_FALSE(a->transform().Find("Kid")->gameObject()->activeSelf());

  // The roots are moved into the engine here, so the checks that go through the roots vector have
  // to come before this line.
  e.SetSceneNow("good", std::move(roots));
  // B's Rec was loaded with enabled false, so it gets Awake but neither OnEnable nor Start.
  EXPECT_EQ(Take(), (Trace{"B.Awake"}));  // woken disabled
}

// In a scene a path begins with a root's name, but in a template it is relative to the template's
// root. So "" is the root itself and "Panel/Button" leaves out "T", although Path() prints the
// full "T/Panel/Button".
TEST_F(LoaderTest, TemplatePathsStartAtTheTemplateRoot) {
  auto t = eng::BuildTemplateFromText("t.json", R"({"object": {"name": "T",
      "components": [{"type": "TestLinker", "target": "", "list": ["Panel/Button"]}],
      "children": [{"name": "Panel", "children": [{"name": "Button"}]}]}})");
  ASSERT_NE(t, nullptr);
  Linker* l = t->GetComponent<Linker>();
  EXPECT_EQ(l->target, t.get());
  ASSERT_EQ(l->list.size(), 1u);
  EXPECT_EQ(l->list[0]->Path(), "T/Panel/Button");
}

// Runs each broken text through the loader and checks the result, the untouched roots and the
// error line. A new failure kind needs only a new row.
TEST_F(LoaderTest, BrokenFilesGiveOneErrorLineAndBuildNothing) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<const char*> mustContain;  // all in the one error line
  };
  const Case cases[] = {
      {"unknown component", R"({"objects": [{"name": "A", "components": [{"type": "NoSuchThing"}]}]})",
       {"bad.json", "\"A\"", "unknown component \"NoSuchThing\""}},
      {"unknown field", R"({"objects": [{"name": "A", "children": [{"name": "B",
          "components": [{"type": "TestLinker", "sped": 1}]}]}]})",
       {"bad.json", "\"A/B\"", "TestLinker.sped", "unknown field"}},
      {"wrong type", R"({"objects": [{"name": "A", "components": [{"type": "TestLinker", "count": "three"}]}]})",
       {"bad.json", "\"A\"", "TestLinker.count", "expected an int, found a string"}},
      {"an int field refuses a fraction",
       R"({"objects": [{"name": "A", "components": [{"type": "TestLinker", "count": 1.5}]}]})",
       {"TestLinker.count", "expected an int"}},
      {"wrong item type in a list",
       R"({"objects": [{"name": "A", "components": [{"type": "TestLinker", "numbers": [1, "x"]}]}]})",
       {"TestLinker.numbers", "item 1"}},
      {"wrong type of enabled",
       R"({"objects": [{"name": "A", "components": [{"type": "TestLinker", "enabled": 1}]}]})",
       {"TestLinker.enabled", "expected a bool"}},
      {"wrong type of active", R"({"objects": [{"name": "A", "active": "yes"}]})", {"\"A\"", "active", "bool"}},
      {"short position", R"({"objects": [{"name": "A", "position": [1]}]})", {"\"A\"", "position"}},
      {"path that leads nowhere",
       R"({"objects": [{"name": "A", "components": [{"type": "TestLinker", "target": "A/Missing"}]}]})",
       {"\"A\"", "TestLinker.target", "leads nowhere", "Missing"}},
      {"path from a root that does not exist",
       R"({"objects": [{"name": "A", "components": [{"type": "TestLinker", "target": "Nobody/X"}]}]})",
       {"TestLinker.target", "leads nowhere", "Nobody"}},
      {"component reference to an object without that component",
       R"({"objects": [{"name": "A", "components": [{"type": "TestLinker", "rec": "A"}]}]})",
       {"TestLinker.rec", "no component"}},
      {"path through a name two siblings share", R"({"objects": [{"name": "A",
          "components": [{"type": "TestLinker", "target": "A/B/C"}],
          "children": [{"name": "B", "children": [{"name": "C"}]}, {"name": "B"}]}]})",
       {"TestLinker.target", "ambiguous", "\"B\""}},
      {"path through a name two roots share", R"({"objects": [{"name": "A",
          "components": [{"type": "TestLinker", "target": "R"}]}, {"name": "R"}, {"name": "R"}]})",
       {"TestLinker.target", "ambiguous"}},
      {"bad JSON", "{\"objects\": [\n  {\"name\": \"A\",,}\n]}", {"bad.json", "line 2, column"}},
      {"a number no double holds", R"({"objects": [{"name": "A", "position": [1e309, 0, 0]}]})",
       {"bad.json", "not valid JSON", "number overflow"}},
      {"unknown key", R"({"objects": [{"name": "A", "colour": [1, 0, 0]}]})", {"\"A\"", "colour", "unknown key"}},
      {"unknown key at the top", R"({"objects": [], "extra": 1})", {"extra", "unknown key"}},
      {"no objects list", R"({"objects": {}})", {"objects"}},
      {"missing name", R"({"objects": [{"name": "A", "children": [{"active": true}]}]})",
       {"A/", "needs a name"}},
      {"missing name at the root", R"({"objects": [{"components": []}]})", {"needs a name"}},
      {"component without a type", R"({"objects": [{"name": "A", "components": [{"count": 1}]}]})",
       {"\"A\"", "type"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The roots and the log are new for each row, so neither objects nor error counts carry over
    // from the row before.
    std::vector<std::unique_ptr<GameObject>> roots;
    eng::LogCapture log;
    EXPECT_FALSE(eng::BuildSceneFromText("bad.json", c.text, roots));
    EXPECT_TRUE(roots.empty());
    EXPECT_EQ(log.Errors(), 1) << log.Text();
    // Errors() counts messages, while this counts line breaks. Together they refuse both a second
    // message and one message spread over several lines.
    EXPECT_EQ(std::count(log.Text().begin(), log.Text().end(), '\n'), 1) << log.Text();
    for (const char* s : c.mustContain) EXPECT_TRUE(log.Contains(s)) << "missing " << s << " in " << log.Text();
  }
  EXPECT_EQ(Take(), Trace{});  // nothing ever woke
}

// One broken pop-up must not cost the scene: a placed template that cannot
// be built is left out after its one line, with what the scene adds to it,
// and fields naming it or anything under it keep their defaults silently.
TEST_F(LoaderTest, ATemplateThatCannotBeBuiltIsLeftOutAndTheSceneLoads) {
  // The first entry has no name of its own, so B refers to it by its template's name. Three fields
  // point at something left out: A's target and where, and B's target. A's weak points at "Keep",
  // which is built and must still resolve.
  const char* text = R"({"objects": [
      {"template": "NoSuchTemplateAnywhere"},
      {"name": "A", "components": [{"type": "TestLinker", "count": 7, "target": "A/Gate", "where": "A/Gate/Button",
                                    "weak": "A/Keep"}],
       "children": [{"name": "Gate", "template": "NoSuchPopUpEither", "components": [{"type": "TestRec"}],
                     "children": [{"name": "Extra"}]},
                    {"name": "Keep"}]},
      {"name": "B", "components": [{"type": "TestLinker", "target": "NoSuchTemplateAnywhere"}]}]})";
  std::vector<std::unique_ptr<GameObject>> roots;
  eng::LogCapture log;
  ASSERT_TRUE(eng::BuildSceneFromText("scene.json", text, roots)) << log.Text();
  EXPECT_EQ(log.Errors(), 2) << "one line per template, none for the fields naming them\n" << log.Text();
  EXPECT_TRUE(log.Contains("NoSuchTemplateAnywhere")) << log.Text();
  EXPECT_TRUE(log.Contains("NoSuchPopUpEither")) << log.Text();
  // Three entries in the file give two roots, so A moves up to index 0 and B to index 1.
  ASSERT_EQ(roots.size(), 2u);
  EXPECT_EQ(roots[0]->name(), "A");
  ASSERT_EQ(roots[0]->children().size(), 1u) << "the gate and what the scene added to it are left out";
  EXPECT_EQ(roots[0]->children()[0]->name(), "Keep");
  const Linker* a = roots[0]->GetComponent<Linker>();
  EXPECT_EQ(a->count, 7) << "the other fields are set";
  EXPECT_EQ(a->target, nullptr);
  EXPECT_EQ(a->where, nullptr);
  EXPECT_EQ(a->weak.Get(), roots[0]->children()[0].get());
  EXPECT_EQ(roots[1]->GetComponent<Linker>()->target, nullptr);
  // A path that merely starts like a left-out name still has to lead somewhere.
  roots.clear();
  // A left-out path must match whole names. "A/Gatehouse" begins with the text "A/Gate" but is not
  // that object nor anything under it, so it is an ordinary dead path and the whole scene fails.
  eng::LogCapture log2;
  EXPECT_FALSE(eng::BuildSceneFromText("scene.json", R"({"objects": [{"name": "A",
      "components": [{"type": "TestLinker", "target": "A/Gatehouse"}],
      "children": [{"name": "Gate", "template": "NoSuchPopUpEither"}]}]})", roots));
  EXPECT_TRUE(log2.Contains("leads nowhere")) << log2.Text();
  EXPECT_EQ(Take(), Trace{});  // nothing woke
}

// A load that fails must leave the running scene as it was, with no callbacks, whether the scene's
// text is broken or its name is unknown.
TEST_F(LoaderTest, FailedLoadSceneKeepsTheCurrentScene) {
  std::map<std::string, std::string> files = {
      {"Good", R"({"objects": [{"name": "G", "components": [{"type": "TestRec"}]}]})"},
      {"Bad", R"({"objects": [{"name": "X", "components": [{"type": "TestRec", "count": "x"}]}]})"},
  };
  // Stands in for reading files: the name is looked up in the map and its text goes to the real
  // loader. The map is captured by reference, so the builder is usable only while this test's
  // locals exist.
  e.SetSceneBuilder([&](const std::string& name, std::vector<std::unique_ptr<GameObject>>& roots) {
    auto it = files.find(name);
    if (it == files.end()) {
      // For "Missing" this is the single error the loop below counts. For "Bad" the loader writes
      // it.
      LOG_ERROR("scene \"" << name << "\" does not exist");
      return false;
    }
    return eng::BuildSceneFromText(name + ".json", it->second, roots);
  });
  ASSERT_TRUE(e.LoadScene("Good"));
  // One frame lets the requested scene come in and start. The Take after it drops those records,
  // so the empty traces expected below are about the failed loads alone.
  Frames(1);
  Take();
  for (const char* bad : {"Bad", "Missing"}) {
    SCOPED_TRACE(bad);
    eng::LogCapture log;
    EXPECT_FALSE(e.LoadScene(bad));
    EXPECT_EQ(log.Errors(), 1) << log.Text();
    // Two more frames would bring out a scene change that the failed request had left pending.
    Frames(2);
    EXPECT_EQ(Take(), Trace{});
    EXPECT_EQ(e.activeSceneName(), "Good");
    EXPECT_NE(e.Find("G"), nullptr);
  }
  // A good load asked for before a bad one still completes.
  ASSERT_TRUE(e.LoadScene("Good"));
  EXPECT_FALSE(e.LoadScene("Bad"));
  Frames(1);
  // Both scenes have an object called G, so the order tells them apart: the old one is disabled
  // and destroyed before the new one wakes. The failed request for "Bad" did not cancel the good
  // one made before it.
  EXPECT_EQ(Take(), (Trace{"G.OnDisable", "G.OnDestroy", "G.Awake", "G.OnEnable", "G.Start"}));
}

}  // namespace
}  // namespace coretest
