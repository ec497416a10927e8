#pragma once
namespace eng {
class Engine;
}

// Registers the game's own component classes.
void RegisterGameComponents();
// Registers every component class a scene file may name: the engine
// facilities' and the game's (what the app and whole-scene tests need).
void RegisterAllComponents();
// Makes "health" the first screen of every start: runs once after the first
// scene has loaded. Not installed for runs that start in a chosen scene.
void InstallLaunchHook(eng::Engine& engine);
