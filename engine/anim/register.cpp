#include "engine/anim/register.h"

#include "engine/anim/animation.h"

namespace eng {

void RegisterAnimComponents() {
  RegisterComponent<Animator>();
}

}  // namespace eng
