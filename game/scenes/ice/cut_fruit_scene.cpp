#include "game/scenes/ice/cut_fruit_scene.h"

#include <string>

#include "engine/anim/animation.h"
#include "engine/anim/particles.h"
#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "game/scenes/ice/knife.h"
#include "game/shell/escape_button_manager.h"
#include "game/shell/level_transition.h"
#include "game/shell/scene_actions.h"
#include "game/shell/sound_manager.h"
#include "game/shell/tutorial.h"
#include "game/state/game_data.h"

// Fruit content (each entry of Fruits): an Animator with the states
// "Default" and "cut1".."cutN", and as direct children the cut points
// "KnifeStartPos1".."KnifeStartPosN" (upper end) and "KnifeEndPos1"..
// "KnifeEndPosN" (lower end), plus the slices (N + 1 of them). The number
// of cuts is (direct children - 1) / 3. A fruit with no cut or a missing
// cut point is reported at start with one line naming it; the scene then
// moves on without cutting, so a child is never stuck. A missing animation
// state is reported the same way and the fruit is cut without it.
//
// Input is blocked from the start until the knife waits for its first cut
// and the hint shows.
//
// Timing: every motion and wait runs on scaled game time, so the home
// pop-up (time scale 0) freezes the scene. The shared confirmation cancels a
// pending time-scale change when a newer answer or a new opening comes, so
// game time never runs under an open pop-up.
//
// Mended against the plain design:
// - The cut is checked every frame from the knife's trailing position, not
//   only on finger moves, so a quick swipe completes its cut.
// - selectedFlavor outside 1..10 (-1: none chosen) falls back to flavour 1
//   with one log line.
// - A cut stops the knife's motion at once (the next line is set up at the
//   end of the frame), so one swipe never counts twice.
//
// Units: world units for positions (the arc offset is (0, 5, 0)).
//
// Scene file:
//   {"type": "CutFruitScene",
//    "Fruits": ["Canvas/Fruits/Fruit01", ... "Canvas/Fruits/Fruit10"],
//    "knife": "Canvas/KnifeHolder/Knife",
//    "fruitCutPosition": "Canvas/FruitCutPosition",
//    "fruitHidePosition": "Canvas/FruitHidePosition",
//    "psJuice": "Canvas/JuiceSplash",
//    "juiceColors": ["#E8304A", ...],                  one per flavour
//    "PopupAreYouSure": "Canvas/MenuManager/PopUps/PopUpAreYouSure"}

namespace {

constexpr int kScreenState = 5;      // reported to the publisher bridge on wake
constexpr int kJuiceDrops = 26;      // particles per cut

}  // namespace

// The strings are a contract: StartRoutine hands "ButtonHomeClicked" to the escape button manager
// by name, so a renamed method must change in both places.
void CutFruitScene::Describe(eng::ClassBuilder<CutFruitScene>& c) {
  c.Field("Fruits", &CutFruitScene::Fruits);
  c.Field("knife", &CutFruitScene::knife);
  c.Field("fruitCutPosition", &CutFruitScene::fruitCutPosition);
  c.Field("fruitHidePosition", &CutFruitScene::fruitHidePosition);
  c.Field("PopupAreYouSure", &CutFruitScene::PopupAreYouSure);
  c.Field("psJuice", &CutFruitScene::psJuice);
  c.Field("juiceColors", &CutFruitScene::juiceColors);
  c.Method("MoveKnife", &CutFruitScene::MoveKnife);
  c.Method("ShowFruit", &CutFruitScene::ShowFruit);
  c.Method("HideFruit", &CutFruitScene::HideFruit);
  c.Method("SetKnifeToStartPosition", &CutFruitScene::SetKnifeToStartPosition);
  c.Method("LevelCompleted", &CutFruitScene::LevelCompleted);
  c.Method("ButtonHomeClicked", &CutFruitScene::ButtonHomeClicked);
  c.Method("ButtonHomeYesClicked", &CutFruitScene::ButtonHomeYesClicked);
  c.Method("ButtonHomeNoClicked", &CutFruitScene::ButtonHomeNoClicked);
}

// N start points, N end points and N + 1 slices make 3N + 1 children: 10 children give 3 cuts. The
// division drops a remainder, so 9 children give 2, and an empty node gives -1 / 3 = 0, which
// FindCutPoints rejects.
int CutFruitScene::CutsOf(const eng::GameObject& fruit) {
  return (static_cast<int>(fruit.children().size()) - 1) / 3;
}

// Flavour 4 reads index 3 and gives 5 fruits; 0 or 11 counts as flavour 1 and gives 3.
int CutFruitScene::FruitsFor(int flavor) {
  if (flavor < 1 || flavor > kFlavors) flavor = 1;
  return kMaxFruits[static_cast<size_t>(flavor - 1)];
}

float CutFruitScene::Dt() const { return eng::Engine::Get().time().deltaTime; }

// [SECTION] Start

void CutFruitScene::Awake() {
  shell::ReportState(kScreenState);
}

void CutFruitScene::Start() { StartCoroutine(StartRoutine(), "StartRoutine"); }

void CutFruitScene::OnDestroy() { Knife::bEnableDrag = false; }

// Needs a non-null Fruit. Both vectors grow in step, so index cut - 1 names the same line in each;
// after a false return they may be partly filled, and StartRoutine then goes straight to
// LevelCompleted.
bool CutFruitScene::FindCutPoints() {
  KnifeStartPosition.clear();
  KnifeEndPosition.clear();
  maxCuts = CutsOf(*Fruit);
  if (maxCuts <= 0) {
    LOG_ERROR("CutFruit: fruit \"" << Fruit->Path() << "\" has no cut line (" << Fruit->children().size()
                                   << " children); the scene moves on without cutting");
    return false;
  }
  for (int i = 1; i <= maxCuts; ++i) {
    eng::Transform* s = Fruit->transform().Find("KnifeStartPos" + std::to_string(i));
    eng::Transform* e = Fruit->transform().Find("KnifeEndPos" + std::to_string(i));
    if (!s || !e) {
      LOG_ERROR("CutFruit: fruit \"" << Fruit->Path() << "\" lacks \"" << (s ? "KnifeEndPos" : "KnifeStartPos") << i
                                     << "\"; the scene moves on without cutting");
      return false;
    }
    KnifeStartPosition.push_back(s);
    KnifeEndPosition.push_back(e);
  }
  CheckFruitAnimation();
  return true;
}

void CutFruitScene::CheckFruitAnimation() {
  // The fruit may still be inactive (its animator not awake): read the
  // controller the way the animator will.
  eng::AnimControllerPtr loaded;
  // A controller loaded here is held by loaded, declared outside the branch so that ctl stays
  // usable through the checks below.
  const eng::AnimController* ctl = animFruit ? animFruit->controller() : nullptr;
  if (animFruit && !ctl && !animFruit->controllerName.empty()) {
    loaded = eng::LoadAnimController(animFruit->controllerName);
    ctl = loaded.get();
  }
  // An empty string means nothing is missing so far; the loop stops at the first gap, so the log
  // names one state even if several are absent. With 3 cuts it looks for "Default" and "cut1" to
  // "cut3".
  std::string missing = ctl ? "" : "an Animator with a controller";
  for (int i = 0; i <= maxCuts && ctl && missing.empty(); ++i) {
    const std::string state = i == 0 ? std::string("Default") : "cut" + std::to_string(i);
    if (ctl->FindState(state) < 0) missing = "the animation state \"" + state + "\"";
  }
  if (missing.empty()) return;
  LOG_ERROR("CutFruit: fruit \"" << Fruit->Path() << "\" lacks " << missing
                                 << "; it is cut without showing its slices");
  animFruit = nullptr;  // one line, not one per cut
}

eng::Routine CutFruitScene::StartRoutine() {
  shell::BlockAll(true);  // nothing is touched while the scene sets itself up
  int flavor = GameData::selectedFlavor;
  if (flavor < 1 || flavor > kFlavors) {
    LOG_WARNING("CutFruit: no flavour chosen (selectedFlavor " << flavor << "); cutting the fruit of flavour 1");
    flavor = 1;
  }
  selectedFruit = flavor - 1;
  Fruit = static_cast<size_t>(selectedFruit) < Fruits.size() ? Fruits[static_cast<size_t>(selectedFruit)] : nullptr;
  Knife::bEnableDrag = false;
  bool ready = Fruit && knife && fruitCutPosition && fruitHidePosition;
  if (!ready) {
    LOG_ERROR("CutFruit: the scene lacks the fruit of flavour " << flavor
                                                                << ", the knife or the board positions; moving on");
  } else {
    // The knife's parent and the fruit's position are recorded before anything moves them: each
    // later ShowFruit starts from fruitStartPos, and the knife goes back to startParent between
    // fruits.
    startParent = knife->transform().parent();
    fruitStartPos = Fruit->transform().position();
    animFruit = Fruit->GetComponent<eng::Animator>();
    ready = FindCutPoints();
  }
  // Shown even when the content is not ready, since the early exit below also runs from the
  // visible scene.
  if (LevelTransition* t = LevelTransition::Instance()) t->ShowScene();
  co_await eng::WaitForSeconds(1.0f);
  if (!ready) {
    StartCoroutine(LevelCompleted(), "LevelCompleted");
    co_return;
  }
  cutNo = 1;
  StartCoroutine(ShowFruit(), "ShowFruit");
  // ShowFruit is started, not awaited. Its flight takes about 1 s, so this wait keeps the knife
  // from setting off before the fruit has landed.
  co_await eng::WaitForSeconds(1.1f);
  StartCoroutine(SetKnifeToStartPosition(), "SetKnifeToStartPosition");
  // The knife's lift takes about 0.7 s and its slide 1 / 4 = 0.25 s, so it rests on the first line
  // before the hint appears and input opens.
  co_await eng::WaitForSeconds(1.0f);
  ShowCutHint();
  EscapeButtonManager::AddEscapeButonFunction("ButtonHomeClicked", "");
  // If leaving has begun meanwhile, the block has to stay on until the next scene.
  if (!leaving_) shell::BlockAll(false);
}

void CutFruitScene::ShowCutHint() {
  Tutorial* tut = Tutorial::Instance;
  if (!tut) return;
  // The hand presses on the blade and slides the length of the first line.
  if (!tut->tutStartPos.empty() && tut->tutStartPos[0] && !tut->tutEndPos.empty() && tut->tutEndPos[0] &&
      !KnifeStartPosition.empty()) {
    // Start and end points are filled in pairs, so a non-empty start list also guarantees the end
    // point read below. Without usable hand positions the hint still shows, just not moved.
    const eng::Vec3 onBlade{0.0f, kHintAboveTip, 0.0f};
    tut->tutStartPos[0]->SetPosition(KnifeStartPosition[0]->position() + onBlade);
    tut->tutEndPos[0]->SetPosition(KnifeEndPosition[0]->position() + onBlade);
  }
  tut->ShowTutorial(0);
}

// [SECTION] The fruit's flights

eng::Routine CutFruitScene::MoveFruit(eng::Vec3 from, eng::Vec3 to, bool withSound) {
  // Held as a Ref and tested after each wait, because the fruit can be destroyed while the flight
  // is suspended.
  eng::Ref<eng::GameObject> fruit = Fruit;
  float t = 0.0f;
  bool sounded = false;
  while (t < 1.0f) {
    t += Dt();
    co_await eng::WaitForEndOfFrame();
    if (!fruit) co_return;
    // The arc term is zero at t = 0 and t = 1 and peaks at t = 0.5, where 5 * 0.25 lifts the fruit
    // 1.25 units above the straight path.
    fruit->transform().SetPosition(eng::Vec3::Lerp(from, to, t) + kArc * (t * (1.0f - t)));
    if (withSound && !sounded && t > kShowSoundAt) {
      sounded = true;
      shell::PlaySound(&SoundManager::ShowCup);
    }
  }
}

// The fruits cut in a row are one object flown in again; starting from the saved fruitStartPos
// makes it look like a new one.
eng::Routine CutFruitScene::ShowFruit() {
  if (!Fruit || !fruitCutPosition) co_return;
  Fruit->SetActive(true);
  co_await MoveFruit(fruitStartPos, fruitCutPosition->position(), true);
}

eng::Routine CutFruitScene::HideFruit() {
  if (!Fruit || !fruitCutPosition || !fruitHidePosition) co_return;
  Fruit->SetActive(true);
  co_await MoveFruit(fruitCutPosition->position(), fruitHidePosition->position(), false);
}

// [SECTION] The knife

void CutFruitScene::SetLine(int cut) {
  // cut is 1-based: cut 2 reads index 1. Call it only after FindCutPoints has succeeded and with
  // cut between 1 and maxCuts.
  startPos = KnifeStartPosition[static_cast<size_t>(cut - 1)]->position();
  endPos = KnifeEndPosition[static_cast<size_t>(cut - 1)]->position();
  // Resets the target to the top of the line; otherwise Update would pull the knife towards the
  // previous line as soon as bMoveKnife opens.
  knifeCurrentPos = startPos;
  deltaPosY = startPos.y - endPos.y;
}

eng::Routine CutFruitScene::ReturnKnife() {
  eng::Transform& k = knife->transform();
  const eng::Vec3 from = k.position();
  float t = 0.0f;
  while (t < 1.0f) {
    t += Dt();
    co_await eng::WaitForEndOfFrame();
    k.SetPosition(eng::Vec3::Lerp(from, KnifeStartPosition[0]->position(), t));
  }
}

eng::Routine CutFruitScene::SetKnifeToStartPosition() {
  // Cut starts this routine before it raises cutNo. The wait lets that increment happen first, so
  // from here on cutNo is the line to cut next.
  co_await eng::WaitForEndOfFrame();
  if (!knife || KnifeStartPosition.empty()) co_return;
  eng::Transform& k = knife->transform();
  // With 3 cuts, cutNo is 2 or 3 after the first two and leads to another line; after the third it
  // is 4 and one of the other branches runs.
  if (cutNo <= maxCuts) {
    Knife::bEnableDrag = false;
    bMoveKnife = false;
    // Lift: up the line just cut (or from the rest to the first line).
    const size_t prev = static_cast<size_t>(cutNo >= 2 ? cutNo - 2 : 0);
    // Before the first cut the knife lifts from wherever it rests. With cutNo 3, prev is 1, so it
    // goes back up the second line, the one just cut.
    const eng::Vec3 from = cutNo == 1 ? k.position() : KnifeEndPosition[prev]->position();
    const eng::Vec3 to = KnifeStartPosition[prev]->position();
    float t = Dt();
    for (;;) {
      co_await eng::WaitForEndOfFrame();
      // At t = 0.7 the factor is 1.4 * 0.7 = 0.98, so the lift ends just short of the top and the
      // slide takes over from there.
      k.SetPosition(eng::Vec3::Lerp(from, to, kLiftGain * t));
      if (t >= kLiftUntil) break;
      t += Dt();
    }
    // Across to the start of the next line.
    eng::Transform* start = KnifeStartPosition[static_cast<size_t>(cutNo - 1)];
    k.SetParent(start, true);
    const eng::Vec3 here = k.position();
    t = 0.0f;
    while (t < 1.0f) {
      t += kSlideRate * Dt();
      co_await eng::WaitForEndOfFrame();
      k.SetPosition(eng::Vec3::Lerp(here, start->position(), t));
    }
    // The new line must be in place before the gates open, as MoveKnife and CheckCut read startPos
    // and endPos.
    SetLine(cutNo);
    bMoveKnife = true;
    Knife::bEnableDrag = true;
  } else if (fruitNo < FruitsFor(selectedFruit + 1)) {
    // fruitNo is the fruit now on the board. Flavour 4 has 5 fruits, so this branch runs after
    // fruits 1 to 4 and the final branch after the fifth.
    bMoveKnife = false;
    fruitNo += 1;
    Knife::bEnableDrag = false;
    // Awaited, unlike the flights, so the knife is clear of the fruit before HideFruit moves it.
    co_await ReturnKnife();
    k.SetParent(startParent, true);
    SetLine(1);
    cutNo = 1;
    co_await eng::WaitForSeconds(0.1f);
    StartCoroutine(HideFruit(), "HideFruit");
    co_await eng::WaitForSeconds(1.0f);
    // Played between the two flights, so the slices are joined again when the fruit comes back.
    if (animFruit) animFruit->Play("Default");
    StartCoroutine(ShowFruit(), "ShowFruit");
    co_await eng::WaitForSeconds(1.1f);
    k.SetParent(KnifeStartPosition[0], true);
    bMoveKnife = true;
    Knife::bEnableDrag = true;
  } else {
    bMoveKnife = false;
    Knife::bEnableDrag = false;
    co_await ReturnKnife();
    startPos = knifeCurrentPos = KnifeStartPosition[0]->position();
    k.SetParent(startParent, true);
    StartCoroutine(HideFruit(), "HideFruit");
    co_await eng::WaitForSeconds(1.0f);
    StartCoroutine(LevelCompleted(), "LevelCompleted");
  }
}

void CutFruitScene::MoveKnife(float mousePosY) {
  if (!bMoveKnife) return;
  shell::StopTutorial();
  // Maps height to progress along the line: with the start at y 3 and the end at y -1, a finger at
  // y 1 gives 1 - 2 / 4 = 0.5. A level line has no height to divide by, so it jumps to 1 once the
  // finger is at or below it.
  const float p = deltaPosY != 0.0f ? 1.0f - (mousePosY - endPos.y) / deltaPosY : (mousePosY <= endPos.y ? 1.0f : 0.0f);
  knifeCurrentPos = eng::Vec3::Lerp(startPos, endPos, p);
  CheckCut();
}

void CutFruitScene::Update() {
  if (!bMoveKnife || !knife) return;
  eng::Transform& k = knife->transform();
  // At 60 frames per second this closes 8 / 60, about 13%, of the remaining gap each frame, so the
  // knife nears its target ever more slowly.
  k.SetPosition(eng::Vec3::Lerp(k.position(), knifeCurrentPos, kFollowRate * Dt()));
  CheckCut();
}

void CutFruitScene::CheckCut() {
  // The trailing knife need not quite reach the end: with endPos.y at -1 the cut counts from y
  // -0.8495 down.
  if (bMoveKnife && knife && knife->transform().position().y <= endPos.y + kCutReach) Cut();
}

void CutFruitScene::Cut() {
  // The next line is set up at the end of the frame; until then nothing
  // may count this line again.
  bMoveKnife = false;
  Knife::bEnableDrag = false;
  // cutNo still names the line being cut here; it goes up only after the animation has been
  // chosen.
  if (animFruit) animFruit->Play("cut" + std::to_string(cutNo));
  Splash();
  StartCoroutine(SetKnifeToStartPosition(), "SetKnifeToStartPosition");
  cutNo += 1;
  cutsMade_ += 1;
  shell::PlaySound(&SoundManager::KnifeCutSound);
}

void CutFruitScene::Splash() {
  if (!psJuice) return;
  // startPos and endPos still belong to the line just cut, since SetLine runs later. 0.55 puts the
  // splash slightly below the middle: y 0.8 on a line from 3 to -1.
  const eng::Vec3 mid = eng::Vec3::Lerp(startPos, endPos, 0.55f);
  psJuice->transform().SetPosition(mid);
  const size_t i = static_cast<size_t>(selectedFruit);
  // A flavour without a colour keeps the particle system's present colours and still splashes.
  if (i < juiceColors.size()) {
    const eng::Color c = juiceColors[i];
    psJuice->startColors = {c, eng::Color::Lerp(c, eng::Color::White(), 0.35f), c};
  }
  psJuice->Emit(kJuiceDrops);
}

// [SECTION] Leaving

eng::Routine CutFruitScene::LevelCompleted() {
  if (leaving_) co_return;
  leaving_ = true;
  shell::BlockAll(true);
  shell::PlaySound(&SoundManager::ActionCompleted);
  co_await eng::WaitForSeconds(1.0f);
  // This routine is itself one of the coroutines being stopped, so no wait may follow; the pause
  // for the sound comes before it.
  StopAllCoroutines();
  shell::LoadScene(kNextScene);
  shell::BlockAll(true);
}

void CutFruitScene::ButtonHomeClicked() {
  // The drops draw above the canvas; none may hang frozen over the pop-up.
  if (psJuice) psJuice->Clear();
  HomeConfirmation::Clicked(this, PopupAreYouSure, kHomeOptions);
}

void CutFruitScene::ButtonHomeYesClicked() {
  // From here a newly started LevelCompleted ends at once, so finishing the last cut cannot load a
  // second scene over the way home.
  leaving_ = true;
  Knife::bEnableDrag = false;
  HomeConfirmation::Yes(this, kHomeOptions);
}

void CutFruitScene::ButtonHomeNoClicked() { HomeConfirmation::No(this, PopupAreYouSure, kHomeOptions); }
