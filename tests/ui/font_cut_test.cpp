// The fonts every build ships (assets/fonts, cut by tools/fonts to the
// characters of the texts): the engine takes them before fontconfig's, and
// they hold every character the game can draw: each language table's, the
// grown-ups' gate's spelt-out numbers (no table holds those), and any other
// text a source composes (the launch error screen). A character missing from
// the cut draws as a box on every phone and in the browser.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/content/scene_loader.h"
#include "engine/ui/text.h"
#include "game/shell/parental_gate.h"
#include "game/state/localization.h"

namespace eng::uitest {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The UTF-8 sequences of every non-ASCII code point in s.
std::set<std::string> NonAscii(const std::string& s) {
  std::set<std::string> out;
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    if (n > 1) out.insert(s.substr(i, n));
    i += n;
  }
  return out;
}

// Text the code itself may put on screen: the non-ASCII characters of every
// line of game/ and app/ that is not a comment or a log line (logs go to the
// console, comments nowhere). Rough on purpose: it may take in more than is
// drawn, never less, so a new screen text in a source the cut does not read
// fails here rather than on a phone.
std::string ComposedBySources() {
  std::string all;
  for (const char* dir : {"game", "app"}) {
    for (const auto& e : fs::recursive_directory_iterator(fs::path(SLUSH_SOURCE_DIR) / dir)) {
      const std::string ext = e.path().extension().string();
      if (ext != ".cpp" && ext != ".h") continue;
      std::istringstream lines(ReadText(e.path()));
      for (std::string line; std::getline(lines, line);) {
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line.compare(first, 2, "//") == 0 || line.compare(first, 1, "*") == 0 ||
            line.find("LOG_") != std::string::npos)
          continue;
        if (const size_t comment = line.find(" // "); comment != std::string::npos) line.resize(comment);
        all += line;
        all += '\n';
      }
    }
  }
  return all;
}

// Every language table's text, what the gate can spell in each language,
// and what the sources compose.
std::vector<std::pair<std::string, std::string>> TextsTheGameDraws() {
  std::vector<std::pair<std::string, std::string>> texts;
  for (const auto& e : fs::directory_iterator(fs::path(SLUSH_SOURCE_DIR) / "assets/text"))
    if (e.path().extension() == ".txt") texts.emplace_back(e.path().filename().string(), ReadText(e.path()));
  for (const char* lang : {LocalizationManager::english, LocalizationManager::chinese}) {
    std::string numbers;
    for (int n = 0; n <= 999; ++n) numbers += ParentalGate::NumberInWords(n, lang) + "\n";
    texts.emplace_back(std::string("the gate's numbers in ") + lang, numbers);
  }
  texts.emplace_back("text composed in game/ and app/", ComposedBySources());
  return texts;
}

TEST(FontCut, TheShippedCutFontsAreTheOnesUsed) {
  for (const char* f : {"fonts/DroidSansFallbackFull.ttf", "fonts/DejaVuSans.ttf"}) {
    EXPECT_TRUE(fs::exists(AssetPath(f))) << AssetPath(f) << ": the build's packaged_fonts target writes it";
    // Cut, not the whole font: the CJK one is 4 MB whole.
    EXPECT_LT(fs::file_size(AssetPath(f)), 200u * 1024) << f;
  }
  EXPECT_EQ(fs::weakly_canonical(ui::CjkFontPath()), fs::weakly_canonical(AssetPath("fonts/DroidSansFallbackFull.ttf")));
}

TEST(FontCut, HoldsEveryCharacterTheGameDraws) {
  ASSERT_TRUE(fs::exists(AssetPath("fonts/DroidSansFallbackFull.ttf")));
  ui::TextStyle st;
  st.pixelSize = 24;
  size_t checked = 0;
  for (const auto& [what, text] : TextsTheGameDraws()) {
    SCOPED_TRACE(what);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(ui::LayoutText(text, st, /*useCache=*/false)->missingGlyphs, 0);
    // Which ones, when some are missing.
    for (const std::string& ch : NonAscii(text)) {
      ++checked;
      EXPECT_EQ(ui::LayoutText(ch, st, /*useCache=*/false)->missingGlyphs, 0) << "not in the cut: " << ch;
    }
  }
  EXPECT_GT(checked, 100u) << "the tables' characters were looked at";
  // The check can fail: the cut drops what no text uses.
  EXPECT_EQ(ui::LayoutText("龘", st, false)->missingGlyphs, 1) << "a character no text uses";
}

}  // namespace
}  // namespace eng::uitest
