#pragma once
// Registers Rigidbody2D, BoxCollider2D, CircleCollider2D and
// PolygonCollider2D with the class registry so scene files can name them.
// Call once at start-up. Nothing else needs initialising: the Box2D world is
// made when the first body or collider is enabled (hooking itself into
// Phase::PhysicsStep) and freed when the last one goes.
namespace eng {
void RegisterPhysicsComponents();
}  // namespace eng
