// The game's folders include one another one way only: a scene includes the
// shell, the pictures and the state; the pictures include the shell and the
// state; the shell includes the state; nothing includes back up. A cycle
// between folders means one of them was given a job of the other's (see
// game/shell/README.md and game/scenes/README.md for the seams).
#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The folder of a path under game/; game/shell/publisher counts as the
// shell (game/shell/README.md says why the two are one).
std::string FolderOf(std::string path) {
  path = path.substr(0, path.rfind('/'));
  if (path.starts_with("game/shell/publisher")) return "game/shell";
  return path;
}

TEST(GameIncludes, FoldersIncludeEachOtherOneWayOnly) {
  const fs::path root = SLUSH_SOURCE_DIR;
  std::map<std::string, std::map<std::string, std::string>> edges;  // from -> to -> an include line
  for (const auto& e : fs::recursive_directory_iterator(root / "game")) {
    const std::string ext = e.path().extension().string();
    if (!e.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
    const std::string file = fs::relative(e.path(), root).generic_string();
    std::ifstream in(e.path());
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
      const std::string tag = "#include \"game/";
      if (!line.starts_with(tag)) continue;
      const std::string target = line.substr(10, line.find('"', 10) - 10);
      const std::string from = FolderOf(file), to = FolderOf(target);
      if (from != to) edges[from].emplace(to, file + ":" + std::to_string(n) + " includes " + target);
    }
  }
  ASSERT_FALSE(edges.empty()) << "no game sources under " << root;

  // Depth-first search; a folder met again while still on the path closes a cycle.
  std::map<std::string, int> state;  // 0 new, 1 on the path, 2 done
  std::vector<std::string> path;
  std::function<void(const std::string&)> visit = [&](const std::string& f) {
    state[f] = 1;
    path.push_back(f);
    for (const auto& [to, where] : edges[f]) {
      if (state[to] == 1) {
        std::string cycle;
        for (auto it = std::find(path.begin(), path.end(), to); it != path.end(); ++it) cycle += *it + " -> ";
        ADD_FAILURE() << "include cycle: " << cycle << to << " (" << where << ")";
      } else if (state[to] == 0) {
        visit(to);
      }
    }
    path.pop_back();
    state[f] = 2;
  };
  std::vector<std::string> folders;
  for (const auto& [f, _] : edges) folders.push_back(f);
  for (const std::string& f : folders)
    if (state[f] == 0) visit(f);
}

}  // namespace
