#pragma once
// The keys of the persistent key-value store.
namespace keys {
inline constexpr const char* kData2 = "Data2";                        // text: container levels
inline constexpr const char* kAppStartedNumber = "appStartedNumber";  // int: starts so far
inline constexpr const char* kSoundOn = "SoundOn";                    // int: 1 on, 0 off
inline constexpr const char* kMusicOn = "MusicOn";                    // int: 1 on, 0 off
inline constexpr const char* kLang = "lang";                          // text: "zh" or "en"
inline constexpr const char* kAlreadyRated = "alreadyRated";          // int: 1 once rated or declined
inline constexpr const char* kPlayThrough = "PlayThrough";            // text: the cup in progress (play_through_save.h)
}  // namespace keys
