#pragma once
// Test helper: how a test starts the game or a tool as a child process. A
// cross build's tests run foreign binaries that the kernel cannot exec
// ("Exec format error" without binfmt_misc); its test round puts the
// emulator's command in SLUSH_EMULATOR (e.g. "qemu-aarch64 -L /sysroot"),
// words separated by spaces, and every launcher starts the binary through it.
// Unset or empty on a native build: the binary runs directly.
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace testsupport {

// The emulator's words, empty on a native build.
inline std::vector<std::string> EmulatorArgv() {
  std::vector<std::string> words;
  const char* e = std::getenv("SLUSH_EMULATOR");
  std::istringstream in(e ? e : "");
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// argv that runs `binary` (followed by `args`) through the emulator.
inline std::vector<std::string> EmulatedArgv(const std::string& binary, const std::vector<std::string>& args = {}) {
  std::vector<std::string> v = EmulatorArgv();
  v.push_back(binary);
  v.insert(v.end(), args.begin(), args.end());
  return v;
}

// The same for a shell command line (popen, system): the emulator's words,
// each quoted, and a space; "" on a native build. Put it before the binary.
inline std::string EmulatorPrefix() {
  std::string s;
  for (const std::string& w : EmulatorArgv()) s += "'" + w + "' ";
  return s;
}

}  // namespace testsupport
