#pragma once
// Registers the animation facility's components (Animator, ParticleSystem)
// with the class registry so scene files can name them. Call once at
// start-up, before the first scene loads. Nothing else needs initialising:
// each facility hooks itself into the engine's frame (Phase::Animation) when
// its first component is enabled and unhooks when the last one goes.
namespace eng {
void RegisterAnimComponents();
}  // namespace eng
