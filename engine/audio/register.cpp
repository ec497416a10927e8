/*
 * Adds the audio component to the registry without touching the device.
 */
#include "engine/audio/register.h"

#include "engine/audio/audio.h"

namespace eng {

void RegisterAudioComponents() { RegisterComponent<AudioSource>(); }

}  // namespace eng
