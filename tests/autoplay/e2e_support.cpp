/*
 * Starts a program with its output on a pipe, reads it line by line until the pipe closes, then
 * collects how the process ended. The other functions work on that collected text: the scene names
 * are cut out of it and joined into one string to compare with an expected list, and a failed run
 * is boiled down to a short report. Directory errors are swallowed through error codes rather than
 * thrown.
 */
#include "tests/autoplay/e2e_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "tests/support/emulator.h"

namespace e2e {

namespace fs = std::filesystem;

Process Run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            const std::function<void(const std::string&, pid_t)>& onLine) {
  Process r;
  int fds[2];
  if (argv.empty() || pipe(fds) != 0) return r;
  auto t0 = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    dup2(fds[1], STDERR_FILENO);
    close(fds[0]);
    close(fds[1]);
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only when execvp fails. The message goes down the pipe into the parent's `out`, and
    // _exit leaves the parent's copied stdio buffers and exit handlers alone.
    std::fprintf(stderr, "cannot start %s: %s\n", args[0], std::strerror(errno));
    _exit(127);
  }
  // While the parent held this write end, fgets would never see the end of the output.
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return r;
  }
  FILE* in = fdopen(fds[0], "r");
  char buf[4096];
  std::string line;
  while (in && fgets(buf, sizeof buf, in)) {
    line += buf;
    // A line longer than the buffer comes in several pieces, so it is passed on only once its
    // newline is there. A last line without one reaches `out` but not onLine.
    if (line.empty() || line.back() != '\n') continue;
    r.out += line;
    line.pop_back();
    if (onLine) onLine(line, pid);
    line.clear();
  }
  r.out += line;
  if (in) fclose(in);
  int st = 0;
  waitpid(pid, &st, 0);
  if (WIFEXITED(st)) r.exitCode = WEXITSTATUS(st);
  if (WIFSIGNALED(st)) r.signal = WTERMSIG(st);
  r.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return r;
}

std::vector<std::string> Scenes(const std::string& out) {
  std::vector<std::string> v;
  std::istringstream in(out);
  std::string l;
  while (std::getline(in, l)) {
    if (l.rfind("scene ", 0) != 0) continue;
    // In "scene HomeScene t=1.5" the name starts at 6 and " t=" at 15, which gives 9 characters.
    size_t end = l.find(" t=", 6);
    if (end != std::string::npos) v.push_back(l.substr(6, end - 6));
  }
  return v;
}

std::string Join(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& x : v) s += (s.empty() ? "" : ", ") + x;
  return s;
}

std::vector<std::string> WithTransitions(const std::vector<std::string>& scenes) {
  std::vector<std::string> v;
  bool home = false;
  for (const std::string& s : scenes) {
    // Tested before `home` is set, so Splash, HomeScene, MakeIce becomes Splash, HomeScene,
    // TransitionScene, MakeIce.
    if (home) v.push_back("TransitionScene");
    v.push_back(s);
    home = home || s == "HomeScene";
  }
  return v;
}

std::string Explain(const Process& p, const fs::path& shots) {
  std::string why = "exit " + std::to_string(p.exitCode);
  if (p.signal) why += ", killed by signal " + std::to_string(p.signal);
  std::istringstream in(p.out);
  std::string l, failed;
  std::vector<std::string> tail;
  while (std::getline(in, l)) {
    if (failed.empty() && l.find("autoplay: FAILED") != std::string::npos) failed = l;
    tail.push_back(l);
    if (tail.size() > 40) tail.erase(tail.begin());
  }
  std::string s = why + "\n" + (failed.empty() ? "(no autoplay FAILED line)" : failed) + "\n";
  fs::path shot = shots / "autoplay-failure.png";
  std::error_code ec;
  if (fs::exists(shot, ec)) s += "screen at the failure: " + shot.string() + "\n";
  s += "last lines:\n";
  for (const std::string& t : tail) s += "  " + t + "\n";
  return s;
}

fs::path FreshDir(const std::string& name) {
  // The pid keeps runs of the same test from different build trees apart.
  fs::path d = fs::temp_directory_path() / ("slush-e2e-" + name + "-" + std::to_string(getpid()));
  std::error_code ec;
  // Pids are reused, so an older run may have left a directory of this name. A second call with
  // the same name in one process empties the first one's.
  fs::remove_all(d, ec);
  fs::create_directories(d, ec);
  return d;
}

std::string SlushBinary() { return std::string(SLUSH_BINARY_DIR) + "/app/slush"; }

std::vector<std::string> SlushCommand() { return testsupport::EmulatedArgv(SlushBinary()); }

}  // namespace e2e
