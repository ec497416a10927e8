/*
 * Makes the rigid body and the three collider shapes known to the component registry.
 */
#include "engine/physics/register.h"

#include "engine/physics/physics.h"

namespace eng {

void RegisterPhysicsComponents() {
  RegisterComponent<Rigidbody2D>();
  RegisterComponent<BoxCollider2D>();
  RegisterComponent<CircleCollider2D>();
  RegisterComponent<PolygonCollider2D>();
}

}  // namespace eng
