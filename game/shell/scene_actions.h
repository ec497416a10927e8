#pragma once
// Scene actions: the small steps every scene controller takes on a button tap
// or a scene change, written once. Each one tolerates a scene without the
// shell object it talks to (a scene test that loads one scene file, a
// placeholder scene): the step is skipped, never dereferenced.
//
// What stays in the controllers: their log lines (they name the class), the
// order of these steps, and their own extra steps (leaving flags, sliders).
#include "game/shell/sound_manager.h"

class MenuManager;
namespace eng { class GameObject; }

namespace shell {

// Input on or off for the whole screen. Controllers block while a transition
// or an animation runs so a second tap cannot start a second action.
void BlockAll(bool on);

// Block input now and release it `releaseSeconds` real seconds later: long
// enough to swallow a double tap, short enough not to be felt. Real time, so
// it also ends while a pop-up holds the time scale at 0.
void BlockBriefly(float releaseSeconds = 0.5f);

// Leave for `scene` behind the curtain of the LevelTransition; a scene loaded
// without one (tests, tools) changes at once, so the game never stays stuck on
// a blocked screen.
void LoadScene(const char* scene);

// The same for scenes that must say so: without the transition the line
// "<who>: no LevelTransition; loading "<scene>" directly" goes to the log
// first (a shipped scene always has one; its absence is a broken file).
void LoadSceneLoggingFallback(const char* scene, const char* who);

// The common button click; silent when the scene has no SoundManager.
void ButtonClick();

// One of the SoundManager's clips, chosen by member (&SoundManager::Knife).
void PlaySound(SoundManager::Source* SoundManager::*which);

// The tutorial hand, when the scene has one.
void ShowTutorial(int phase);
void StopTutorial();

// The screen state the publisher bridge is told about (its Constant); none
// when the bridge is not in the scene.
void ReportState(int state);

// The MenuManager that owns `popUp`: scene files keep pop-ups two levels below
// it (Manager / PopUps / PopUpX). nullptr when `popUp` is null or the manager
// is not there; the caller names itself in its own error line.
MenuManager* MenuManagerAbove(eng::GameObject* popUp);

// The home button of a scene whose "are you sure?" pop-up sits under its
// own MenuManager: block briefly, click, open the pop-up (or write
// "<who>: no MenuManager two levels above PopupAreYouSure"), then push the
// home entry back so the back key keeps answering.
void OpenHomePopUp(eng::GameObject* popUp, const char* who);

// Its "No": block briefly, click, close the pop-up (silently when its
// manager is missing: opening already said so).
void CloseHomePopUp(eng::GameObject* popUp);

// After a pop-up closes, the back key must open "go home?" again: push that
// entry unless another handler is already waiting on the back-key stack.
void PushHomeEntryIfEmpty();

}  // namespace shell
