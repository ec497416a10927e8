#pragma once
// Running the game as a child process for the end-to-end tests: its output
// line by line (a callback may look at the disk while the game is stopped),
// the scene sequence of --log-scenes, and a failure report that names the
// scene and step the bot failed at and the screenshot it left.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace e2e {

struct Process {
  int exitCode = -1;      // -1 when it did not exit normally
  int signal = 0;         // the signal that ended it, if one did
  std::string out;        // stdout and stderr together
  double wallSeconds = 0;
};

// Runs argv (argv[0] looked up in PATH unless it has a '/'), with `env`
// added to the environment. `onLine` sees each output line as it comes, with
// the child's pid (the game's, unless argv starts a wrapper).
Process Run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
            const std::function<void(const std::string&, pid_t)>& onLine = {});

// The scene names of the "scene NAME t=..." lines, in order.
std::vector<std::string> Scenes(const std::string& out);
// "a, b, c".
std::string Join(const std::vector<std::string>& v);
// From "HomeScene" on, the launch screens excepted, every change of scene
// passes through "TransitionScene": the list with it put between.
std::vector<std::string> WithTransitions(const std::vector<std::string>& scenes);

// What a failed run says: its "autoplay: FAILED" line (scene, step and why),
// the screenshot it left, and its last lines.
std::string Explain(const Process& p, const std::filesystem::path& shots);

// A fresh, empty directory under the temp folder.
std::filesystem::path FreshDir(const std::string& name);

std::string SlushBinary();
// The words that start the game: SlushBinary(), after the emulator's words
// on a cross build (tests/support/emulator.h).
std::vector<std::string> SlushCommand();

}  // namespace e2e
