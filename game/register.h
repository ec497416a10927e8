#pragma once
namespace eng {
class Engine;
}

// Registers every component class the game's scene files may name.
void RegisterGameComponents();
// Makes "health" the first screen of every start: runs once after the first
// scene has loaded. Not installed for runs that start in a chosen scene.
void InstallLaunchHook(eng::Engine& engine);
