#pragma once
// EscapeButtonManager: the back-key action stack, one object kept across
// scene loads.
//
// Each entry names an action: a method name, or a method name and one text
// parameter joined by "*". The back key (Escape; Android's back key) reads
// the top entry without removing it and sends it where it belongs:
//   "ClosePopUpMenuEsc*NAME"   MenuManager::Instance()->ClosePopUpMenuEsc(NAME)
//                              (closing pops the entry)
//   "ExitGame"                 the home screen controller (class HomeScene)
//   "ButtonHomeYesClicked"     (the home confirmation is open) answered with
//                              "ButtonHomeNoClicked": back closes it and stays
//   "ClosePopUpMenuEsc*PopUpReplay"  (the drinking scene's end pop-up over an
//                              empty cup) answered with "ButtonNextClicked"
//   anything else              a message to the main camera's object, where
//                              the scene controller sits ("ButtonHomeClicked",
//                              "ButtonHomeYesClicked", ...), with the text
//                              parameter when there is one
// The key does nothing while bDisableEsc is set, while the current scene's
// input blocker blocks, or while a scene transition runs.
//
// Whenever a scene finishes loading the stack is cleared, bDisableEsc is
// cleared and, in "HomeScene", "ExitGame" is pushed.
//
// Scene file (on a root object that may survive: the LevelTransition template
// carries one): {"type": "EscapeButtonManager"}. A second one that wakes while
// the first lives stays inert.
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"

class EscapeButtonManager : public eng::Component {
 public:
  ENG_COMPONENT(EscapeButtonManager)

  // The live manager, or nullptr.
  static EscapeButtonManager* Instance();
  // Bottom first; back() is the top.
  static std::vector<std::string> EscapeButonFunctionStack;
  static bool bDisableEsc;

  // Pushes functionName, or functionName + "*" + functionParam.
  static void AddEscapeButonFunction(const std::string& functionName, const std::string& functionParam = "");
  // Removes the top entry (nothing when empty).
  static void PopEscapeButonFunction();
  // The top entry, or "" when empty.
  static std::string PeekEscapeButonFunction();

  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  void Update() override;

  // What the back key does (Update calls it when the key went down).
  // Returns true when an action was sent.
  bool HandleBackKey();

  static void Describe(eng::ClassBuilder<EscapeButtonManager>& c);

 private:
  void AddByName(std::string functionName) { AddEscapeButonFunction(functionName); }
  void SceneLoaded(const std::string& sceneName);
  bool live_ = false;
  int listener_ = 0;
  static eng::Ref<EscapeButtonManager> instance_;
};
