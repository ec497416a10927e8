// Ingredient dishes: dragged over the blender they tip their pieces into it
// under physics, fly home and report "DishUsed" once.
#include <cmath>
#include <string>

#include "engine/anim/animation.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/ui/graphic.h"
#include "game/scenes/ice/dish_script.h"
#include "game/state/game_data.h"
#include "tests/ice/ice_fixture.h"

namespace {

// A dish: its floor collider on the tipping child, six round pieces on it.
std::string Dish(const char* name, bool fruit, float x, const char* snap) {
  std::string n = name;
  std::string pieces, refs;
  const float px[] = {-0.45f, -0.15f, 0.15f, 0.45f, -0.3f, 0.3f};
  const float py[] = {-0.1f, -0.1f, -0.1f, -0.1f, 0.25f, 0.25f};
  for (int i = 0; i < 6; ++i) {
    std::string p = "P" + std::to_string(i + 1);
    pieces += std::string(i ? "," : "") + R"({"name": ")" + p + R"(", "position": [)" + std::to_string(px[i]) + ", " +
              std::to_string(py[i]) +
              R"(], "components": [{"type": "Rigidbody2D", "bodyType": "kinematic"},
                 {"type": "CircleCollider2D", "radius": 0.16, "friction": 0.3}, {"type": "Image"}]})";
    refs += std::string(i ? "," : "") + "\"" + n + "/AnimationHolder/" + p + "\"";
  }
  return R"({"name": ")" + n + R"(", "position": [)" + std::to_string(x) + R"(, 2], "components": [{"type": "DishScript",
      "bFruit": )" + (fruit ? "true" : "false") + R"(, "colliderDish": ")" + n + R"(/AnimationHolder",
      "collidersDishContent": [)" + refs + R"(],
      "fruitsSprites": ["ice_piece_a", "ice_piece_b", "ice_piece_c"], "iceSprites": ["ice_cube_a", "ice_cube_b"],
      "BlenderParent": "Blender/Content", "SnapPosition": ")" + snap + R"(",
      "TestPoint": ")" + n + R"(/TestPoint", "ActiveItemHolder": "ActiveItemHolder", "Shadow": "Canvas/)" + n + R"(Shadow"}],
    "children": [{"name": "TestPoint"},
      {"name": "AnimationHolder", "components": [{"type": "Animator", "controller": "ice_dish"},
          {"type": "BoxCollider2D", "size": [1.5, 0.15], "offset": [0, -0.35]}],
       "children": [)" + pieces + "]}]}";
}

// The jar: inner walls at x = +-1.35, floor top at -3.85, rim at -0.8.
std::string Scene() {
  return std::string(R"({"objects": [
  {"name": "Main Camera", "components": [{"type": "IceRecorder"}]},
  {"name": "ActiveItemHolder"},
  {"name": "SnapFruit", "position": [-0.2, 1.0]},
  {"name": "SnapIce", "position": [0.2, 1.0]},
  {"name": "Blender", "position": [0, -2.5], "children": [
    {"name": "Content"},
    {"name": "Floor", "position": [0, -1.5], "components": [{"type": "BoxCollider2D", "size": [3, 0.3]}]},
    {"name": "WallL", "position": [-1.5, 0], "components": [{"type": "BoxCollider2D", "size": [0.3, 3.4]}]},
    {"name": "WallR", "position": [1.5, 0], "components": [{"type": "BoxCollider2D", "size": [0.3, 3.4]}]}]},
  {"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas"}], "children": [
    {"name": "FruitDishShadow", "components": [{"type": "RectTransform"}, {"type": "Image"}]},
    {"name": "IceDishShadow", "components": [{"type": "RectTransform"}, {"type": "Image"}]}]},
  )") + Dish("FruitDish", true, -3.0f, "SnapFruit") + ",\n" + Dish("IceDish", false, 3.0f, "SnapIce") + "]}";
}

class DishScriptTest : public IceFixture {
 protected:
  void SetUp() override {
    GameData::ResetAllForTests();
    GameData::selectedFlavor = 2;
    GameData::selectedMold = 1;
    Load();
  }
  void Load() {
    scene_ = Scene();
    Build(scene_.c_str());
    fruit_ = Obj("FruitDish")->GetComponent<DishScript>();
    ice_ = Obj("IceDish")->GetComponent<DishScript>();
    Run(0.4);  // set-up: pieces ride along from 0.3 s on
  }
  // Grabs the dish at its centre and moves the finger to `to`, sending a
  // pointer move every frame for `seconds`.
  void DragTo(DishScript* d, eng::Vec3 to, double seconds, int id = -1) {
    Press(d, d->transform().position(), id);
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
    for (int i = 0; i < 300 && !d->bIskoriscen; ++i) {
      Frame();
      MoveTo(d, snap, -1);
    }
    EXPECT_TRUE(d->bIskoriscen) << "snapped";
    return eng::Time().time;
  }
  std::vector<eng::Transform*> Pieces(DishScript* d) {
    std::vector<eng::Transform*> out;
    for (eng::Collider2D* c : d->collidersDishContent) out.push_back(&c->transform());
    return out;
  }
  std::string scene_;
  DishScript* fruit_ = nullptr;
  DishScript* ice_ = nullptr;
};

TEST_F(DishScriptTest, PouringPutsEveryPieceToRestInsideTheBlenderAndReportsOnceAfterFiveAndAHalfSeconds) {
  eng::Transform* content = &Obj("Blender/Content")->transform();
  for (DishScript* d : {fruit_, ice_}) {
    SCOPED_TRACE(d->name());
    const eng::Vec3 home = d->transform().position();
    const size_t reportsBefore = recorder_->dishUsed.size();
    const double snapAt = PourAndTime(d);
    Release(d);  // lifting the finger after the snap changes nothing
    EXPECT_TRUE(DishScript::bAnimationActive);
    Run(0.55);
    ExpectNear(d->transform().position(), d->SnapPosition->position());
    Run(4.6);  // pouring ends 4.5 s after the snap; the pieces have settled
    for (eng::Transform* p : Pieces(d)) {
      eng::Rigidbody2D* b = p->gameObject()->GetComponent<eng::Rigidbody2D>();
      EXPECT_LT(b->velocity().Length(), 0.3f) << p->gameObject()->name() << " still moving";
    }
    EXPECT_EQ(recorder_->dishUsed.size(), reportsBefore);
    Run(0.5);
    ASSERT_EQ(recorder_->dishUsed.size(), reportsBefore + 1);
    EXPECT_EQ(recorder_->dishUsed.back(), d->bFruit ? 0 : 1);
    EXPECT_NEAR(recorder_->dishUsedAt.back() - snapAt, 5.5, 0.1);
    ExpectNear(d->transform().position(), home);
    EXPECT_FALSE(DishScript::bAnimationActive);
    for (eng::Transform* p : Pieces(d)) {
      SCOPED_TRACE(p->gameObject()->name());
      const eng::Vec3 w = p->position();
      EXPECT_EQ(p->parent(), content) << "moved under the blender";
      EXPECT_GT(w.x, -1.35f);
      EXPECT_LT(w.x, 1.35f);
      EXPECT_GT(w.y, -3.85f);
      EXPECT_LT(w.y, -0.8f);
      eng::Rigidbody2D* b = p->gameObject()->GetComponent<eng::Rigidbody2D>();
      EXPECT_EQ(b->bodyType(), eng::BodyType::Kinematic) << "frozen where it lies";
    }
    Run(3.0);
    EXPECT_EQ(recorder_->dishUsed.size(), reportsBefore + 1) << "once";
    Press(d, d->transform().position());
    EXPECT_FALSE(d->bDrag) << "a used dish takes no drag";
  }
  EXPECT_EQ(recorder_->dishUsed, (std::vector<int>{0, 1}));
}

TEST_F(DishScriptTest, WhileOneDishPoursAndReturnsTheOtherTakesNoDrag) {
  const double snapAt = PourAndTime(fruit_);
  // Tried during the flight, the pour and the flight home.
  for (double t : {0.1, 2.0, 4.7}) {
    Run(snapAt + t - eng::Time().time);
    Press(ice_, ice_->transform().position(), 4);
    EXPECT_FALSE(ice_->bDrag) << "at +" << t;
    Release(ice_, 4);
  }
  Run(1.0);
  EXPECT_FALSE(DishScript::bAnimationActive);
  Press(ice_, ice_->transform().position());
  EXPECT_TRUE(ice_->bDrag) << "free again once the fruit dish is home";
}

TEST_F(DishScriptTest, ReleasedOutOfReachFliesHomeAndStaysBelowTheTopLimit) {
  const eng::Vec3 home = fruit_->transform().position();
  // Out of reach (1 unit or more from the pouring position), high up.
  DragTo(fruit_, {-1.5f, 4.0f, 0}, 1.0);
  EXPECT_TRUE(fruit_->bDrag);
  EXPECT_FALSE(fruit_->bIskoriscen);
  EXPECT_NEAR(fruit_->transform().position().y, DishScript::kTopLimit, 1e-3f) << "never above 2.4";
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

TEST_F(DishScriptTest, PiecesShowTheChosenFlavourAndMouldAndBadChoicesFallBackWithOneLine) {
  struct Case {
    int flavor, mold;
    const char* fruitSprite;
    const char* iceSprite;
    int errors;
  };
  const Case cases[] = {
      {2, 1, "ice_piece_b", "ice_cube_b", 0},
      {3, 0, "ice_piece_c", "ice_cube_a", 0},
      {-1, 1, "ice_piece_a", "ice_cube_b", 1},  // no flavour chosen: flavour 1
      {1, 7, "ice_piece_a", "ice_cube_a", 1},   // a mould without a picture: picture 0
      {9, 0, "ice_piece_a", "ice_cube_a", 1},   // a flavour without a picture
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flavor * 100 + c.mold);
    GameData::selectedFlavor = c.flavor;
    GameData::selectedMold = c.mold;
    eng::LogCapture log;
    Load();
    int errors = 0;
    for (size_t at = log.Text().find("DishScript"); at != std::string::npos; at = log.Text().find("DishScript", at + 1))
      ++errors;
    EXPECT_EQ(errors, c.errors);
    for (eng::Transform* p : Pieces(fruit_))
      EXPECT_EQ(p->gameObject()->GetComponent<eng::Image>()->spriteName(), c.fruitSprite);
    for (eng::Transform* p : Pieces(ice_))
      EXPECT_EQ(p->gameObject()->GetComponent<eng::Image>()->spriteName(), c.iceSprite);
  }
}

}  // namespace
