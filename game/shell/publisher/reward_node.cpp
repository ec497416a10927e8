/*
 * Keeps one receiver object alive across scene loads and passes its finished-video message on to
 * the live Constant.
 */
#include "game/shell/publisher/reward_node.h"

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "game/shell/publisher/constant.h"

void RewardNode::Ensure() {
  if (!eng::Engine::Exists()) return;
  eng::Engine& e = eng::Engine::Get();
  if (e.FindObjectOfType<RewardNode>()) return;
  eng::GameObject* node = e.CreateObject(kObjectName);
  node->AddComponent<RewardNode>();
  e.DontDestroyOnLoad(node);
}

void RewardNode::RewardSuccess() {
  if (!Constant::instance) {
    LOG_ERROR("RewardNode: a finished video was reported with no Constant alive; nothing to call");
    return;
  }
  Constant::instance->RewardSuccess();
}

// The service sends its message by this string, so a changed name would leave the pending video
// callback uncalled.
void RewardNode::Describe(eng::ClassBuilder<RewardNode>& c) { c.Method("RewardSuccess", &RewardNode::RewardSuccess); }
