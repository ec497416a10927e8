// Ingredient dishes: dragged over the blender they tip their pieces into it
// under physics, fly home and report "DishUsed" once.
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/anim/animation.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/ui/graphic.h"
#include "game/scenes/ice/dish_script.h"
#include "game/state/game_data.h"
#include "tests/ice/ice_fixture.h"

namespace {

// The scene is built twice: in world units on plain objects, and as the
// mixing scene lays it out, on the canvas (192 canvas units a world unit)
// with rect transforms, where the physics sees the canvas's scale.
struct Layout {
  bool ui = false;
  bool generic = false;  // the dishes name generic pictures for missing art
  // Canvas units per world unit. All lengths are given in world units and multiplied by this, so a
  // box 3 wide is 576 on the canvas and stays 3 on plain objects.
  float k() const { return ui ? 192.0f : 1.0f; }
  std::string prefix() const { return ui ? "Canvas/" : ""; }
  // Makes one object at (x, y) relative to its parent. On the canvas the place goes into a
  // RectTransform, otherwise into "position"; empty lists are left out.
  nlohmann::json Node(const std::string& name, float x, float y, nlohmann::json comps = nlohmann::json::array(),
                      nlohmann::json children = nlohmann::json::array()) const {
    nlohmann::json o = {{"name", name}};
    if (ui) {
      nlohmann::json rt = {{"type", "RectTransform"}, {"anchoredPosition", {x * k(), y * k()}}};
      // Put in front, so that the rect transform is the first component of the object.
      comps.insert(comps.begin(), rt);
    }
    else o["position"] = {x, y};
    if (!comps.empty()) o["components"] = comps;
    if (!children.empty()) o["children"] = children;
    return o;
  }
  // The offset only moves the box up or down; size and offset are scaled alike, so the shape is
  // the same in both layouts.
  nlohmann::json Box(float w, float h, float oy = 0) const {
    return {{"type", "BoxCollider2D"}, {"size", {w * k(), h * k()}}, {"offset", {0, oy * k()}}};
  }
};

// A dish: its floor collider on the tipping child, six round pieces on it.
nlohmann::json Dish(const Layout& l, const std::string& n, bool fruit, float x, const std::string& snap) {
  // Object references are full paths, so they need the canvas prefix when the dish is built under
  // it.
  const std::string path = l.prefix() + n;
  // Four pieces in a row with two on top. The floor box ends at -0.35 + 0.075 = -0.275 and a piece
  // of radius 0.16 at height -0.1 ends at -0.26, so the lower row starts just above the floor.
  const float px[] = {-0.45f, -0.15f, 0.15f, 0.45f, -0.3f, 0.3f};
  const float py[] = {-0.1f, -0.1f, -0.1f, -0.1f, 0.25f, 0.25f};
  nlohmann::json pieces = nlohmann::json::array(), refs = nlohmann::json::array();
  for (int i = 0; i < 6; ++i) {
    std::string p = "P" + std::to_string(i + 1);
    // The bodies start kinematic, so gravity does not pull the pieces out of place while the dish
    // stands or is dragged.
    pieces.push_back(l.Node(p, px[i], py[i],
                            {{{"type", "Rigidbody2D"}, {"bodyType", "kinematic"}},
                             {{"type", "CircleCollider2D"}, {"radius", 0.16f * l.k()}, {"friction", 0.3}},
                             {{"type", "Image"}}}));
    // The list keeps the order P1 to P6, so index 4 is P5, which a later test relies on.
    refs.push_back(path + "/AnimationHolder/" + p);
  }
  // The shadow's path begins with "Canvas/" in both layouts, because Scene() puts the shadows
  // under the canvas either way.
  nlohmann::json script = {{"type", "DishScript"},
                           {"bFruit", fruit},
                           {"colliderDish", path + "/AnimationHolder"},
                           {"collidersDishContent", refs},
                           {"fruitsSprites", {"ice_piece_a", "ice_piece_b", "ice_piece_c"}},
                           {"iceSprites", {"ice_cube_a", "ice_cube_b"}},
                           {"BlenderParent", l.prefix() + "Blender/Content"},
                           {"SnapPosition", l.prefix() + snap},
                           {"TestPoint", path + "/TestPoint"},
                           {"ActiveItemHolder", l.prefix() + "ActiveItemHolder"},
                           {"Shadow", "Canvas/" + n + "Shadow"}};
  if (l.generic) {
    // Flavour 1 has its art, 2 has none on disk, 3 names the generic one.
    script["fruitsSprites"] = {"ice_fruit_piece", "fruit_pieces_missing_02", "mix_fruit_piece"};
    // Mould 0 has its picture; mould 1 names one that is not on disk and has to fall back to the
    // generic cube.
    script["iceSprites"] = {"ice_cube", "ice_mold_missing_02"};
    script["genericFruitSprite"] = "mix_fruit_piece";
    script["genericIceSprite"] = "ice_cube";
  }
  return l.Node(n, x, 2, nlohmann::json::array({script}),
                nlohmann::json::array({l.Node("TestPoint", 0, 0),
                 l.Node("AnimationHolder", 0, 0, {{{"type", "Animator"}, {"controller", "ice_dish"}}, l.Box(1.5f, 0.15f, -0.35f)},
                        pieces)}));
}

// The jar: inner walls at x = +-1.35, floor top at -3.85, rim at -0.8.
std::string Scene(const Layout& l) {
  // The jar's measures come from its boxes: walls at 1.5 less half their 0.3 width give 1.35, the
  // floor top is -2.5 - 1.5 + 0.15 = -3.85, and the rim is -2.5 + 1.7 = -0.8. Both pouring
  // positions lie above the opening, 0.2 to either side of the middle.
  nlohmann::json items = {
      l.Node("ActiveItemHolder", 0, 0),
      l.Node("SnapFruit", -0.2f, 1.0f),
      l.Node("SnapIce", 0.2f, 1.0f),
      l.Node("Blender", 0, -2.5f, nlohmann::json::array(),
             {l.Node("Content", 0, 0), l.Node("Floor", 0, -1.5f, nlohmann::json::array({l.Box(3, 0.3f)})),
              l.Node("WallL", -1.5f, 0, nlohmann::json::array({l.Box(0.3f, 3.4f)})),
              l.Node("WallR", 1.5f, 0, nlohmann::json::array({l.Box(0.3f, 3.4f)}))}),
      Dish(l, "FruitDish", true, -3.0f, "SnapFruit"),
      Dish(l, "IceDish", false, 3.0f, "SnapIce")};
  nlohmann::json canvasChildren = {
      {{"name", "FruitDishShadow"}, {"components", {{{"type", "RectTransform"}}, {{"type", "Image"}}}}},
      {{"name", "IceDishShadow"}, {"components", {{{"type", "RectTransform"}}, {{"type", "Image"}}}}}};
  nlohmann::json objects = {{{"name", "Main Camera"}, {"components", {{{"type", "IceRecorder"}}}}}};
  // The same objects go under the canvas or to the top level, matching the prefix used in their
  // paths.
  if (l.ui) {
    for (auto& i : items) canvasChildren.push_back(i);
  } else {
    for (auto& i : items) objects.push_back(i);
  }
  // The canvas is there in both layouts, since the shadows need it even when the dishes are plain
  // objects.
  objects.push_back({{"name", "Canvas"},
                     {"components", {{{"type", "RectTransform"}}, {{"type", "Canvas"}}}},
                     {"children", canvasChildren}});
  return nlohmann::json({{"objects", objects}}).dump();
}

// Builds the scene through Load() and keeps both dishes at hand. A test that wants another layout,
// flavour or mould calls Load() again, which builds everything anew and replaces fruit_ and ice_.
class DishScriptTest : public IceFixture {
 protected:
  void SetUp() override {
    // The choices must be set before Load(), as the dishes pick their pictures while they are set
    // up.
    GameData::ResetAllForTests();
    GameData::selectedFlavor = 2;
    GameData::selectedMold = 1;
    Load();
  }
  void Load(Layout l = {}) {
    layout_ = l;
    scene_ = Scene(l);
    Build(scene_.c_str());
    fruit_ = Obj((l.prefix() + "FruitDish").c_str())->GetComponent<DishScript>();
    ice_ = Obj((l.prefix() + "IceDish").c_str())->GetComponent<DishScript>();
    Run(0.4);  // set-up: pieces ride along from 0.3 s on
  }
  // Grabs the dish at its centre and moves the finger to `to`, sending a
  // pointer move every frame for `seconds`.
  void DragTo(DishScript* d, eng::Vec3 to, double seconds, int id = -1) {
    // Pressed at its centre, the dish's position can be compared directly with the finger's.
    Press(d, d->transform().position(), id);
    // The small amount taken off keeps rounding in the summed frame times from adding a frame at
    // the end.
    const double end = eng::Time().time + seconds - 1e-9;
    while (eng::Time().time < end) {
      MoveTo(d, to, id);
      Frame();
    }
  }
  // Drags the dish over its pouring position until it snaps; returns the
  // game time of the snap.
  double PourAndTime(DishScript* d) {
    Press(d, d->transform().position());
    const eng::Vec3 snap = d->SnapPosition->position();
    // Ends at the snap, or after 300 frames if it never comes, so that a failure cannot hang the
    // test.
    for (int i = 0; i < 300 && !d->bIskoriscen; ++i) {
      // A frame runs before each move, so the press is taken in before the finger travels.
      Frame();
      MoveTo(d, snap, -1);
    }
    EXPECT_TRUE(d->bIskoriscen) << "snapped";
    // The finger moves once a frame, so this time is exact to about one frame; the checks on it
    // allow 0.1 s.
    return eng::Time().time;
  }
  std::vector<eng::Transform*> Pieces(DishScript* d) {
    std::vector<eng::Transform*> out;
    for (eng::Collider2D* c : d->collidersDishContent) out.push_back(&c->transform());
    return out;
  }
  std::string scene_;
  Layout layout_;
  DishScript* fruit_ = nullptr;
  DishScript* ice_ = nullptr;
};

TEST_F(DishScriptTest, PouringPutsEveryPieceToRestInsideTheBlenderAndReportsOnceAfterFiveAndAHalfSeconds) {
  for (bool ui : {false, true}) {
    SCOPED_TRACE(ui ? "on the canvas" : "world objects");
    // Replaces the scene from SetUp(), so each layout begins with unused dishes and an empty list
    // of reports.
    Load(Layout{ui});
    eng::Transform* content = &Obj((layout_.prefix() + "Blender/Content").c_str())->transform();
    // The ice dish pours into a jar that already holds the fruit, so its pieces must come to rest
    // on top of or between them.
    for (DishScript* d : {fruit_, ice_}) {
      SCOPED_TRACE(d->name());
      const eng::Vec3 home = d->transform().position();
      // Counted before each pour, because the second dish adds to the first one's report.
      const size_t reportsBefore = recorder_->dishUsed.size();
      const double snapAt = PourAndTime(d);
      Release(d);  // lifting the finger after the snap changes nothing
      EXPECT_TRUE(DishScript::bAnimationActive);
      // The flight to the pouring position must be over by then.
      Run(0.55);
      ExpectNear(d->transform().position(), d->SnapPosition->position());
      // 0.55 + 4.6 = 5.15 s after the snap: the pouring is done at 4.5 s, but the report at 5.5 s
      // is still to come, so the count must not have changed.
      Run(4.6);  // pouring ends 4.5 s after the snap; the pieces have settled
      for (eng::Transform* p : Pieces(d)) {
        eng::Rigidbody2D* b = p->gameObject()->GetComponent<eng::Rigidbody2D>();
        EXPECT_LT(b->velocity().Length(), 0.3f) << p->gameObject()->name() << " still moving";
      }
      EXPECT_EQ(recorder_->dishUsed.size(), reportsBefore);
      // Now 5.65 s after the snap, just past the report.
      Run(0.5);
      ASSERT_EQ(recorder_->dishUsed.size(), reportsBefore + 1);
      // The fruit dish reports 0 and the ice dish 1.
      EXPECT_EQ(recorder_->dishUsed.back(), d->bFruit ? 0 : 1);
      EXPECT_NEAR(recorder_->dishUsedAt.back() - snapAt, 5.5, 0.1);
      ExpectNear(d->transform().position(), home);
      EXPECT_FALSE(DishScript::bAnimationActive);
      for (eng::Transform* p : Pieces(d)) {
        SCOPED_TRACE(p->gameObject()->name());
        const eng::Vec3 w = p->position();
        EXPECT_EQ(p->parent(), content) << "moved under the blender";
        // Position is in world units in both layouts, so one set of limits serves the canvas as
        // well.
        EXPECT_GT(w.x, -1.35f);
        EXPECT_LT(w.x, 1.35f);
        EXPECT_GT(w.y, -3.85f);
        EXPECT_LT(w.y, -0.8f);
        eng::Rigidbody2D* b = p->gameObject()->GetComponent<eng::Rigidbody2D>();
        EXPECT_EQ(b->bodyType(), eng::BodyType::Kinematic) << "frozen where it lies";
      }
      // Further time must not bring a second report.
      Run(3.0);
      EXPECT_EQ(recorder_->dishUsed.size(), reportsBefore + 1) << "once";
      Press(d, d->transform().position());
      EXPECT_FALSE(d->bDrag) << "a used dish takes no drag";
    }
    EXPECT_EQ(recorder_->dishUsed, (std::vector<int>{0, 1}));
  }
}

// The dish trails the finger: a finger that moves once, to a spot over the
// blender, and then holds still brings the dish into reach frames after its
// last move. It snaps there, with no further move, and the release after it
// changes nothing; a finger held still just out of reach never snaps it.
TEST_F(DishScriptTest, AFingerHeldStillOverTheBlenderSnapsTheTrailingDish) {
  struct Case {
    const char* what;
    eng::Vec3 offset;  // where the finger stops, from the pouring position
    bool snaps;
  };
  const Case cases[] = {
      {"on the pouring position", {0, 0, 0}, true},
      {"just within reach", {0.6f, -0.7f, 0}, true},
      {"just out of reach, on the home side", {-1.1f, 0, 0}, false},
  };
  for (bool ui : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(ui ? "on the canvas, " : "world objects, ") + c.what);
      Load(Layout{ui});
      const eng::Vec3 home = fruit_->transform().position();
      const eng::Vec3 stop = fruit_->SnapPosition->position() + c.offset;
      Press(fruit_, home);
      MoveTo(fruit_, stop);  // the only move: the dish is still at home here
      EXPECT_FALSE(fruit_->bIskoriscen);
      Run(0.6);              // the finger waits; the dish catches up
      EXPECT_EQ(fruit_->bIskoriscen, c.snaps);
      Release(fruit_);
      Run(0.6);
      if (c.snaps) {
        ExpectNear(fruit_->transform().position(), fruit_->SnapPosition->position());
        Run(5.0);
        EXPECT_EQ(recorder_->dishUsed, std::vector<int>{0});
      } else {
        ExpectNear(fruit_->transform().position(), home);
        EXPECT_TRUE(recorder_->dishUsed.empty());
      }
    }
  }
}

TEST_F(DishScriptTest, WhileOneDishPoursAndReturnsTheOtherTakesNoDrag) {
  const double snapAt = PourAndTime(fruit_);
  // Tried during the flight, the pour and the flight home.
  for (double t : {0.1, 2.0, 4.7}) {
    // Runs only what is left until snapAt + t, so the three moments are counted from the snap and
    // do not add up.
    Run(snapAt + t - eng::Time().time);
    // Another finger, number 4, so a refusal cannot come from the first finger still being down on
    // the fruit dish.
    Press(ice_, ice_->transform().position(), 4);
    EXPECT_FALSE(ice_->bDrag) << "at +" << t;
    Release(ice_, 4);
  }
  // 4.7 + 1.0 = 5.7 s after the snap, when the fruit dish has been home since 5.5 s.
  Run(1.0);
  EXPECT_FALSE(DishScript::bAnimationActive);
  Press(ice_, ice_->transform().position());
  EXPECT_TRUE(ice_->bDrag) << "free again once the fruit dish is home";
  Release(ice_);
}

TEST_F(DishScriptTest, ADishHeldByASecondFingerWhenTheOtherPoursFliesHomeAndTheLockHolds) {
  const eng::Vec3 iceHome = ice_->transform().position();
  // The spot is 1.3 across and 0.5 down from the ice dish's own pouring position, about 1.4 units
  // away and so out of reach; the dish stays held without snapping.
  DragTo(ice_, {1.5f, 0.5f, 0}, 0.5, 2);  // finger 2 holds the ice dish aside
  ASSERT_TRUE(ice_->bDrag);
  Press(fruit_, fruit_->transform().position(), 1);
  const eng::Vec3 snap = fruit_->SnapPosition->position();
  for (int i = 0; i < 300 && !fruit_->bIskoriscen; ++i) {
    Frame();
    MoveTo(fruit_, snap, 1);
    // Finger 2 keeps sending moves, so the ice dish is truly being dragged at the moment the fruit
    // dish snaps.
    MoveTo(ice_, {1.5f, 0.5f, 0}, 2);
  }
  ASSERT_TRUE(fruit_->bIskoriscen);
  // One more move after the snap must not take hold of the dish again.
  MoveTo(ice_, {1.5f, 0.5f, 0}, 2);
  EXPECT_FALSE(ice_->bDrag) << "cut off by the pour";
  Run(0.6);
  ExpectNear(ice_->transform().position(), iceHome);
  // The ice dish has landed, but its landing must not clear the lock, which now belongs to the
  // pouring fruit dish.
  EXPECT_TRUE(DishScript::bAnimationActive) << "the fruit dish still pours";
  Release(ice_, 2);
  Release(fruit_, 1);
  // 0.6 + 5.0 = 5.6 s after the snap, enough for the fruit dish to finish.
  Run(5.0);
  EXPECT_FALSE(DishScript::bAnimationActive);
  // Being sent home does not use up the ice dish: it has reported nothing and can still be poured.
  EXPECT_EQ(recorder_->dishUsed, std::vector<int>{0});
  PourAndTime(ice_);
  Run(5.6);
  EXPECT_EQ(recorder_->dishUsed, (std::vector<int>{0, 1}));
}

TEST_F(DishScriptTest, ReleasedOutOfReachFliesHomeAndStaysBelowTheTopLimit) {
  const eng::Vec3 home = fruit_->transform().position();
  // Out of reach (1 unit or more from the pouring position), high up.
  DragTo(fruit_, {-1.5f, 4.0f, 0}, 1.0);
  EXPECT_TRUE(fruit_->bDrag);
  EXPECT_FALSE(fruit_->bIskoriscen);
  EXPECT_NEAR(fruit_->transform().position().y, 2.4f, 1e-3f) << "never above 2.4";
  EXPECT_NEAR(fruit_->transform().position().x, -1.5f, 1e-3f);
  EXPECT_EQ(fruit_->transform().parent(), &Obj("ActiveItemHolder")->transform());
  Release(fruit_);
  Run(0.25);
  EXPECT_TRUE(fruit_->bMovingBack);
  Press(fruit_, fruit_->transform().position(), 5);
  EXPECT_FALSE(fruit_->bDrag) << "not picked up while flying home";
  Release(fruit_, 5);
  Run(0.3);
  ExpectNear(fruit_->transform().position(), home);
  EXPECT_EQ(fruit_->transform().parent(), nullptr);
  EXPECT_FALSE(fruit_->bMovingBack);
  EXPECT_TRUE(recorder_->dishUsed.empty());

  // A second finger neither grabs nor drops a held dish; focus loss and
  // return mid-drag sends it home.
  DragTo(fruit_, {-2, 0, 0}, 0.5);
  Press(fruit_, {0, 0, 0}, 8);
  MoveTo(fruit_, fruit_->SnapPosition->position(), 8);
  Release(fruit_, 8);
  EXPECT_TRUE(fruit_->bDrag);
  EXPECT_FALSE(fruit_->bIskoriscen);
  engine_.SetFocus(false);
  Frame();
  engine_.SetFocus(true);
  Frame();
  EXPECT_FALSE(fruit_->bDrag);
  Run(0.6);
  ExpectNear(fruit_->transform().position(), home);
  Press(fruit_, home);
  EXPECT_TRUE(fruit_->bDrag) << "draggable again";
}

TEST_F(DishScriptTest, HiddenWhileFlyingHomeItLandsHomeAndLeavesNoLockBehind) {
  const eng::Vec3 home = fruit_->transform().position();
  DragTo(fruit_, {-1.5f, -1.0f, 0}, 0.6);
  Release(fruit_);
  // Partway through the flight, so hiding the dish cuts the movement short.
  Run(0.2);
  ASSERT_TRUE(fruit_->bMovingBack);
  fruit_->gameObject()->SetActive(false);
  Frame();
  fruit_->gameObject()->SetActive(true);
  Frame();
  // Checked one frame after it is shown again, too soon for a flight, so the dish must have been
  // put in its place.
  ExpectNear(fruit_->transform().position(), home);
  EXPECT_FALSE(fruit_->bMovingBack);
  Press(fruit_, home);
  EXPECT_TRUE(fruit_->bDrag);
  Release(fruit_);

  // Hidden mid-pour: the other dish is not locked out for good.
  PourAndTime(ice_);
  // One second after the snap the dish is in the middle of its pour and holds the lock that both
  // dishes share.
  Run(1.0);
  ice_->gameObject()->SetActive(false);
  Frame();
  // The pour cannot finish on a hidden dish, so hiding it has to free the lock.
  EXPECT_FALSE(DishScript::bAnimationActive);
  Run(0.6);
  Press(fruit_, fruit_->transform().position());
  EXPECT_TRUE(fruit_->bDrag);
}

TEST_F(DishScriptTest, APieceStillInTheDishWhenPouringEndsGoesHomeWithIt) {
  // P5 floats (no gravity, heavy drag): it never drops below the blender line.
  eng::Transform* stuck = &fruit_->collidersDishContent[4]->transform();
  // The parent before the pour, to tell a piece that stayed from one moved under the blender.
  eng::Transform* holder = stuck->parent();
  eng::Rigidbody2D* body = stuck->gameObject()->GetComponent<eng::Rigidbody2D>();
  body->SetGravityScale(0.0f);
  body->SetLinearDrag(1000.0f);
  const eng::Vec3 home = fruit_->transform().position();
  PourAndTime(fruit_);
  Run(5.6);
  ASSERT_EQ(recorder_->dishUsed, std::vector<int>{0});
  EXPECT_EQ(stuck->parent(), holder) << "stays with the dish";
  // P5 starts about 0.39 from the dish's centre, so less than 1 unit from home means it is still
  // in the dish and not at the blender.
  EXPECT_LT(eng::Vec3::Distance(stuck->position(), home), 1.0f) << "went home with it";
  for (eng::Collider2D* c : fruit_->collidersDishContent) {
    if (&c->transform() == stuck) continue;
    EXPECT_EQ(c->transform().parent(), &Obj("Blender/Content")->transform());
  }
}

TEST_F(DishScriptTest, PiecesShowTheChosenFlavourAndMouldAndBadChoicesFallBackWithOneLine) {
  struct Case {
    int flavor, mold;
    const char* fruitSprite;
    const char* iceSprite;
    int errors;
  };
  // Flavours count from 1 and moulds from 0: flavour 2 takes the second fruit picture, mould 1 the
  // second ice picture. Both fall back to the first picture when the choice has none.
  const Case cases[] = {
      {2, 1, "ice_piece_b", "ice_cube_b", 0},
      {3, 0, "ice_piece_c", "ice_cube_a", 0},
      {-1, 1, "ice_piece_a", "ice_cube_b", 1},  // no flavour chosen: flavour 1
      {1, 7, "ice_piece_a", "ice_cube_a", 1},   // a mould without a picture: picture 0
      {9, 0, "ice_piece_a", "ice_cube_a", 1},   // a flavour without a picture
  };
  for (const Case& c : cases) {
    // Packs both choices into one number for the failure text: flavour 2 with mould 1 reads 201.
    SCOPED_TRACE(c.flavor * 100 + c.mold);
    GameData::selectedFlavor = c.flavor;
    GameData::selectedMold = c.mold;
    // Begins before Load(), since the lines are written while the dishes are set up.
    eng::LogCapture log;
    Load();
    int errors = 0;
    // Counts how often the name appears. A bad choice must give one line in all, although there
    // are two dishes with six pieces each.
    for (size_t at = log.Text().find("DishScript"); at != std::string::npos; at = log.Text().find("DishScript", at + 1))
      ++errors;
    EXPECT_EQ(errors, c.errors);
    for (eng::Transform* p : Pieces(fruit_))
      EXPECT_EQ(p->gameObject()->GetComponent<eng::Image>()->spriteName(), c.fruitSprite);
    for (eng::Transform* p : Pieces(ice_))
      EXPECT_EQ(p->gameObject()->GetComponent<eng::Image>()->spriteName(), c.iceSprite);
  }
}

TEST_F(DishScriptTest, MissingArtDrawsTheGenericPieceTintedWithTheFlavourAndSaysSoOnce) {
  struct Case {
    int flavor, mold;
    const char* fruitSprite;
    bool fruitTinted;
    const char* iceSprite;
    int errors;
  };
  // In the second row the fruit and the ice picture are both missing, hence two lines. In the
  // third the list itself names the generic piece, so nothing is missing, yet the fruit is still
  // tinted.
  const Case cases[] = {
      {1, 0, "ice_fruit_piece", false, "ice_cube", 0},  // both drawn: used as they are
      {2, 1, "mix_fruit_piece", true, "ice_cube", 2},   // neither on disk: generic, one line each
      {3, 0, "mix_fruit_piece", true, "ice_cube", 0},   // the file names the generic piece itself
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flavor * 100 + c.mold);
    GameData::selectedFlavor = c.flavor;
    GameData::selectedMold = c.mold;
    GameData::selectedFlavorColor = {0.2f, 0.4f, 1.0f, 1.0f};
    eng::LogCapture log;
    Layout l;
    l.generic = true;
    Load(l);
    int errors = 0;
    // Counts error lines of any source, so a picture that fails to load elsewhere would show up as
    // well.
    for (size_t at = log.Text().find("[error]"); at != std::string::npos; at = log.Text().find("[error]", at + 1)) ++errors;
    EXPECT_EQ(errors, c.errors) << log.Text();
    for (eng::Transform* p : Pieces(fruit_)) {
      eng::Image* img = p->gameObject()->GetComponent<eng::Image>();
      EXPECT_EQ(img->spriteName(), c.fruitSprite);
      if (c.fruitTinted) {
        // Red 0.36 fits a mix of 80 percent flavour colour and 20 percent white: 0.8 * 0.2 + 0.2.
        // Blue is 1 in both and stays 1.
        EXPECT_NEAR(img->color.r, 0.36f, 1e-4f);
        EXPECT_NEAR(img->color.b, 1.0f, 1e-4f);
      } else {
        EXPECT_EQ(img->color.r, 1.0f) << "its own art is not tinted";
      }
    }
    for (eng::Transform* p : Pieces(ice_)) {
      eng::Image* img = p->gameObject()->GetComponent<eng::Image>();
      EXPECT_EQ(img->spriteName(), c.iceSprite);
      // Holds for the second row too, where the cube stands in for a missing picture: only fruit
      // takes the flavour's colour.
      EXPECT_EQ(img->color.r, 1.0f) << "ice keeps its colour";
    }
  }
}

}  // namespace
