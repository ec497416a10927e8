#pragma once
// The real "MixSlush" scene file, headless on a fixed 60 Hz clock (physics
// in its fixed 0.02 s steps, so every run is the same), with a sound manager
// that survives into it (looping sources: isPlaying() tells whether Play was
// called whether or not the clips were synthesised), a probe on the main
// camera counting the messages the scene controller gets, and one finger
// driven through the event system in world units.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/core/math.h"

class BlenderHandle;
class DishScript;
class MixSlushScene;

namespace mixtest {

constexpr double kDt = 1.0 / 60.0;

// Sits next to MixSlushScene on the main camera and counts what reaches it.
class MixProbe : public eng::Component {
 public:
  ENG_COMPONENT(MixProbe)
  std::vector<int> dishUsed;
  std::vector<double> dishUsedAt;  // game seconds
  int mixingOver = 0;
  void DishUsed(int d);
  void MixingOver() { ++mixingOver; }
  static void Describe(eng::ClassBuilder<MixProbe>& c);
};

class MixTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Loads "MixSlush" for flavour `flavor` and runs until the dishes are set up.
  void Open(int flavor = 3, int mold = 2);
  void Frame() { engine_.Frame(kDt); }
  void Run(double seconds);
  eng::GameObject* Obj(const std::string& path) const;
  MixSlushScene& Scene() const;
  BlenderHandle& Handle() const;
  DishScript& Dish(bool fruit) const;
  MixProbe& Probe() const { return *probe_; }
  bool Blocking() const;
  eng::AudioSource* BlenderSound() const;

  // The finger (a touch), at world positions.
  void Down(eng::Vec3 world);
  void Move(eng::Vec3 world);
  void Up();
  void Tap(const std::string& path);

  // Drags the dish from home to its pouring position like a finger and lifts
  // it once it snapped; returns the game time of the snap.
  double Pour(bool fruit);
  // Pours both dishes (fruit first) and runs until the crank is enabled.
  void PourBothAndShowBlender();
  // Turns the crank in circles for `seconds` of finger motion (one move a
  // frame, `degreesPerFrame` about its pivot); the finger stays down.
  void BeginTurn();
  void Turn(double seconds, float degreesPerFrame = 6.0f);

  eng::Engine engine_;
  MixProbe* probe_ = nullptr;
  eng::Vec3 finger_{};
  bool down_ = false;
  float fingerAngle_ = 0.0f;  // degrees about the crank's pivot
};

// Where the jar's inside is, in world units (the scene's layout: walls'
// inner faces at +-220 canvas units, floor top at -400, rim at +170; 192
// canvas units a world unit).
constexpr float kJarInnerHalfWidth = 220.0f / 192.0f;
constexpr float kJarFloorTop = -400.0f / 192.0f;
constexpr float kJarRim = 170.0f / 192.0f;

}  // namespace mixtest
