/*
 * Instantiates RegisterComponent for both animation components, which needs their full
 * definitions.
 */
#include "engine/anim/register.h"

#include "engine/anim/animation.h"
#include "engine/anim/particles.h"

namespace eng {

void RegisterAnimComponents() {
  RegisterComponent<Animator>();
  RegisterComponent<ParticleSystem>();
}

}  // namespace eng
