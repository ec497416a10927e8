#pragma once
// Opening a web or store address with the system's browser or store app.
//
// Off by default: an address asked for is only logged (headless runs, tests,
// the autoplay bot must never start a browser). The app switches it on for
// windowed runs without the bot.
#include <string>

namespace eng {

void SetOpenUrlEnabled(bool enabled);
bool OpenUrlEnabled();
// Logs the address and, when enabled, hands it to the system. True when it
// was handed over (or, disabled, merely logged); false with one error line
// when the system refused it.
bool OpenURL(const std::string& url);
// The address asked for last, "" before any (tests).
const std::string& LastOpenedUrl();

}  // namespace eng
