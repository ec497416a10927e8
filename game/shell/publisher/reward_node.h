#pragma once
// RewardNode: the persistent receiver of the publisher service's callbacks,
// an object named "RewardNode" that survives scene loads. The service
// reports a finished video by sending it the message "RewardSuccess" by
// name (from the platform's thread on Android, queued for the game's next
// frame); it hands that to the live Constant, which invokes the callback
// openVideo left pending, once.
//
// The first Constant to wake makes the object (Ensure), so every run has
// exactly one, whichever scene it starts in.
#include "engine/core/component.h"

class RewardNode : public eng::Component {
 public:
  ENG_COMPONENT(RewardNode)
  static constexpr const char* kObjectName = "RewardNode";

  // Creates the surviving object unless one is alive already.
  static void Ensure();

  void RewardSuccess();

  static void Describe(eng::ClassBuilder<RewardNode>& c);
};
