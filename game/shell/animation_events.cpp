/*
 * Relays events from animation clips to the objects that act on them. Each handler takes one of
 * three paths: a named message to the main camera's object, a named message to the parent, or a
 * direct call on a singleton or a particle system. The handlers keep no state, so the order of
 * events comes entirely from the clips. Singletons are looked up at each event and may be absent.
 */
#include "game/shell/animation_events.h"

#include "engine/anim/particles.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/renderer.h"
#include "game/shell/level_transition.h"
#include "game/shell/sound_manager.h"

// The lookup by object name is the fallback for when no camera is registered as the main one;
// without an engine the result is null, which `SendToMainCamera` reports.
eng::GameObject* AnimationEvents::MainCameraObject() {
  if (eng::Camera* c = eng::Camera::Main()) return c->gameObject();
  return eng::Engine::Exists() ? eng::Engine::Get().Find("Main Camera") : nullptr;
}

void AnimationEvents::SendToMainCamera(const char* method) {
  eng::GameObject* cam = MainCameraObject();
  if (!cam) {
    LOG_ERROR("AnimationEvents on \"" << gameObject()->Path() << "\": no main camera for \"" << method << "\"");
    return;
  }
  cam->SendMessage(method);
}

// `required` governs two failures alike: a missing parent is logged or silently ignored, and the
// message itself is sent with or without the demand for a receiver.
void AnimationEvents::SendToParent(const char* method, bool required) {
  eng::GameObject* parent = gameObject()->parent();
  if (!parent) {
    if (required) LOG_ERROR("AnimationEvents on \"" << gameObject()->Path() << "\": no parent for \"" << method << "\"");
    return;
  }
  parent->SendMessage(method, {}, required ? eng::SendOptions::RequireReceiver : eng::SendOptions::DontRequireReceiver);
}

void AnimationEvents::AnimEventHideSceneAnimStarted() {
  if (LevelTransition* t = LevelTransition::Instance()) t->AnimEventHideSceneAnimStarted();
}

void AnimationEvents::AnimEventShowSceneAnimFinished() {
  // Logged here, unlike in the hide event above, because this call is the one that takes the cover
  // away.
  if (LevelTransition* t = LevelTransition::Instance()) t->AnimEventShowSceneAnimFinished();
  else LOG_ERROR("AnimationEvents: AnimEventShowSceneAnimFinished without a LevelTransition");
}

void AnimationEvents::CleaningAnimationFinished() { SendToParent("CleaningAnimationFinished", false); }

void AnimationEvents::StartParticles() {
  if (auto* ps = gameObject()->GetComponentInChildren<eng::ParticleSystem>()) ps->Play();
}

// The message name can differ from the event name: the end of the zoom-in is what starts the
// filling, so the controller needs a `FillSlushContainer` method, not one named after the zoom.
void AnimationEvents::SelectFlavorBGZoomInFinished() { SendToMainCamera("FillSlushContainer"); }
void AnimationEvents::SelectFlavorBGZoomOutFinished() { SendToMainCamera("SelectFlavorBGZoomOutFinished"); }
void AnimationEvents::FillSlushFlavorFinished() { SendToMainCamera("FillSlushContainerFinished"); }

void AnimationEvents::FlavorContainerStartFilling() {
  if (SoundManager* s = SoundManager::Instance()) s->Play_Sound(s->FillFlavor);
}
// Has to name the same sound as the start event, since that is the one left playing.
void AnimationEvents::FlavorContainerEndFilling() {
  if (SoundManager* s = SoundManager::Instance()) s->Stop_Sound(s->FillFlavor);
}

void AnimationEvents::PitcherStarFillingWaterToMold() { SendToParent("PitcherFillMold", true); }
void AnimationEvents::PitcherAnimEnd() { SendToParent("AnimationFinished", true); }

// The strings are the names clips call, so a spelling such as "PitcherStar..." has to stay as the
// clips have it. The two handlers with empty bodies are registered as well, so their events still
// find a method.
void AnimationEvents::Describe(eng::ClassBuilder<AnimationEvents>& c) {
  c.Method("AnimEventHideSceneAnimStarted", &AnimationEvents::AnimEventHideSceneAnimStarted);
  c.Method("AnimEventShowSceneAnimFinished", &AnimationEvents::AnimEventShowSceneAnimFinished);
  c.Method("CleaningAnimationFinished", &AnimationEvents::CleaningAnimationFinished);
  c.Method("StartParticles", &AnimationEvents::StartParticles);
  c.Method("SelectFlavorBGZoomInFinished", &AnimationEvents::SelectFlavorBGZoomInFinished);
  c.Method("SelectFlavorBGZoomOutFinished", &AnimationEvents::SelectFlavorBGZoomOutFinished);
  c.Method("FlavorContainerStartFilling", &AnimationEvents::FlavorContainerStartFilling);
  c.Method("FlavorContainerEndFilling", &AnimationEvents::FlavorContainerEndFilling);
  c.Method("FlavorContainerOpened", &AnimationEvents::FlavorContainerOpened);
  c.Method("FillSlushFlavorFinished", &AnimationEvents::FillSlushFlavorFinished);
  c.Method("PitcherFinishFillingWaterToMold", &AnimationEvents::PitcherFinishFillingWaterToMold);
  c.Method("PitcherStarFillingWaterToMold", &AnimationEvents::PitcherStarFillingWaterToMold);
  c.Method("PitcherAnimEnd", &AnimationEvents::PitcherAnimEnd);
}
