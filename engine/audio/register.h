#pragma once
// Registers AudioSource with the class registry so scene files can name it.
// Call once at start-up. The device is opened separately: InitAudio() after
// SDL_Init and ShutdownAudio() before SDL_Quit (engine/audio/audio.h).
namespace eng {
void RegisterAudioComponents();
}  // namespace eng
