#pragma once
#include "app/options.h"

// Runs the game with the given options until it quits or --seconds pass.
// Returns the process exit code.
int RunGame(const RunOptions& options);
