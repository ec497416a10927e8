#include "game/shell/escape_button_manager.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/event_system.h"
#include "game/shell/animation_events.h"
#include "game/shell/block_clicks.h"
#include "game/shell/level_transition.h"
#include "game/shell/menu_manager.h"
#include "game/shell/publisher/publisher_buttons.h"

std::vector<std::string> EscapeButtonManager::EscapeButonFunctionStack;
bool EscapeButtonManager::bDisableEsc = false;
eng::Ref<EscapeButtonManager> EscapeButtonManager::instance_;

EscapeButtonManager* EscapeButtonManager::Instance() { return instance_.Get(); }

void EscapeButtonManager::AddEscapeButonFunction(const std::string& functionName, const std::string& functionParam) {
  // The arguments "ClosePopUpMenuEsc" and "Rate" push "ClosePopUpMenuEsc*Rate"; an empty parameter
  // adds no star, which HandleBackKey reads as no parameter.
  EscapeButonFunctionStack.push_back(functionParam.empty() ? functionName : functionName + "*" + functionParam);
}

void EscapeButtonManager::PopEscapeButonFunction() {
  if (!EscapeButonFunctionStack.empty()) EscapeButonFunctionStack.pop_back();
}

std::string EscapeButtonManager::PeekEscapeButonFunction() {
  return EscapeButonFunctionStack.empty() ? std::string() : EscapeButonFunctionStack.back();
}

void EscapeButtonManager::Awake() {
  // The copy keeps live_ false and listener_ 0, so Start, Update and OnDestroy have no effect for
  // it.
  if (instance_ && instance_.Get() != this) return;  // a copy in a later scene stays inert
  instance_ = this;
  live_ = true;
  // Registered at wake so that the load of the scene that holds it counts.
  eng::Ref<EscapeButtonManager> self(this);
  listener_ = eng::Engine::Get().AddSceneLoadedListener([self](const std::string& name) {
    if (EscapeButtonManager* m = self.Get()) m->SceneLoaded(name);
  });
}

void EscapeButtonManager::Start() {
  if (!live_) return;
  eng::GameObject* g = gameObject();
  if (g->parent()) LOG_ERROR("EscapeButtonManager on \"" << g->Path() << "\" is not on a root object; it cannot survive scene loads");
  else eng::Engine::Get().DontDestroyOnLoad(g);
}

void EscapeButtonManager::OnDestroy() {
  if (listener_ && eng::Engine::Exists()) eng::Engine::Get().RemoveSceneLoadedListener(listener_);
  listener_ = 0;
  if (instance_.Get() == this) instance_.Reset();
}

void EscapeButtonManager::SceneLoaded(const std::string& sceneName) {
  // The stack is static and outlives the scene; leftover entries would name actions of the
  // previous one.
  EscapeButonFunctionStack.clear();
  bDisableEsc = false;
  if (sceneName == "HomeScene") AddEscapeButonFunction("ExitGame");
}

void EscapeButtonManager::Update() {
  if (live_ && eng::ui::Input().backKeyDown) HandleBackKey();
}

namespace {

// The component registered under className in the current scene, or nullptr.
eng::Component* FindByClassName(const char* className) {
  const eng::ClassInfo* cls = eng::ClassRegistry::Get().Find(className);
  if (!cls) return nullptr;
  eng::Engine& e = eng::Engine::Get();
  // Survivors are searched after the scene's own roots, so a scene object wins. The class must
  // match exactly; a derived class is not taken.
  for (auto* list : {&e.sceneRoots(), &e.survivorRoots()})
    for (auto& root : *list)
      for (eng::Component* c : root->GetComponentsInChildren<eng::Component>())
        if (&c->classInfo() == cls) return c;
  return nullptr;
}

}  // namespace

bool EscapeButtonManager::HandleBackKey() {
  if (bDisableEsc || EscapeButonFunctionStack.empty()) return false;
  if (LevelTransition::IsBusy()) return false;
  std::string entry = EscapeButonFunctionStack.back();
  // The pause dialog lies over everything, the scene's input blocker too:
  // its entry is answered whatever the scene below is doing.
  const bool pause = entry == PauseOnResume::kBackEntry;
  if (!pause)
    if (BlockClicks* b = BlockClicks::Instance(); b && b->IsBlocking()) return false;

  // The back key never throws work away, and never strands the child: on
  // the home confirmation it answers "No" (the entry is the pop-up's "Yes",
  // which the on-screen button keeps); on the drinking scene's end pop-up,
  // over an empty cup, it does what that pop-up's Next does.
  struct BackAnswer {
    const char* entry;
    const char* answer;
  };
  static constexpr BackAnswer kAnswers[] = {
      {"ButtonHomeYesClicked", "ButtonHomeNoClicked"},
      {"ClosePopUpMenuEsc*PopUpReplay", "ButtonNextClicked"},
  };
  for (const BackAnswer& a : kAnswers)
    if (entry == a.entry) {
      entry = a.answer;
      break;
    }
  const size_t star = entry.find('*');
  const std::string method = entry.substr(0, star);
  const bool hasParam = star != std::string::npos;
  const std::string param = hasParam ? entry.substr(star + 1) : std::string();

  if (method == "ClosePopUpMenuEsc") {
    MenuManager* m = MenuManager::Instance();
    if (!m) {
      LOG_ERROR("back key: \"" << entry << "\" but this scene has no MenuManager");
      return false;
    }
    m->ClosePopUpMenuEsc(param);
    return true;
  }
  eng::GameObject* target = nullptr;
  if (method == "ExitGame") {
    if (eng::Component* home = FindByClassName("HomeScene")) target = home->gameObject();
  }
  if (!target) target = AnimationEvents::MainCameraObject();
  if (!target) {
    LOG_ERROR("back key: no main camera to send \"" << entry << "\" to");
    return false;
  }
  const eng::Value arg = hasParam ? eng::Value(param) : eng::Value();
  return target->SendMessage(method, arg) > 0;
}

void EscapeButtonManager::Describe(eng::ClassBuilder<EscapeButtonManager>& c) {
  c.Method("AddEscapeButonFunction", &EscapeButtonManager::AddByName);
}
