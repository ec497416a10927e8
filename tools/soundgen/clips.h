#pragma once
// The clips the game plays, by file name (assets/sounds/NAME.wav). Names are
// the sound manager's source fields in snake_case, so ButtonClick plays
// button_click.wav and gameplayMusic plays gameplay_music.wav.
#include <vector>

#include "tools/soundgen/master.h"

namespace soundgen {

struct ClipRecipe {
  const char* name;
  ClipKind kind;
  const char* description;
  Buffer (*render)();
};

// In the order of the sound manager's fields.
const std::vector<ClipRecipe>& Recipes();

// One-shots (effects.cpp).
Buffer RenderButtonClick();
Buffer RenderButtonClick2();
Buffer RenderPopUpShow();
Buffer RenderPopUpHide();
Buffer RenderShowCup();
Buffer RenderEmptyFlavor();
Buffer RenderActionCompleted();
Buffer RenderDecoration();
Buffer RenderStraw();
Buffer RenderCameraSound();
Buffer RenderMoldSelected();
Buffer RenderShowFreezer();
Buffer RenderFreezerDoorOpen();
Buffer RenderFreezerDoorClose();
Buffer RenderKnifeCut();
Buffer RenderInsertIce();
Buffer RenderInsertFruit();

// Seamless loops (loops.cpp).
Buffer RenderFillCup();
Buffer RenderFillFlavor();
Buffer RenderWater();
Buffer RenderBlender();
Buffer RenderFreezerOn();
Buffer RenderDrinkSlush();

// Background music (music.cpp).
Buffer RenderMusic();

}  // namespace soundgen
