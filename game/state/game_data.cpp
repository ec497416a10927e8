/*
 * Keeps the values scenes pass to one another in plain static fields and turns the ten levels into
 * a ';'-separated text and back. Init leads through GetAllData to the stored text, which is
 * decoded straight into FlavorsContainersList. Changing that array saves nothing by itself:
 * SetFlavorsContainersList has to follow, and it rewrites all ten levels at once. The other fields
 * are not stored by this code.
 */
#include "game/state/game_data.h"

#include <charconv>

#include "engine/core/log.h"
#include "engine/platform/kv_store.h"
#include "game/state/keys.h"

const std::string GameData::kEmptyContainersText = "0;0;0;0;0;0;0;0;0;0;";

std::shared_ptr<eng::Sprite> GameData::FinishedCupSprite;
std::shared_ptr<eng::Texture> GameData::FinishedSlushSprite;
std::shared_ptr<eng::Texture> GameData::FinishedToppingsSprite;
bool GameData::bFillFlavor = false;
int32_t GameData::selectedFlavor = -1;
int32_t GameData::selectedMold = 0;
eng::Color GameData::selectedFlavorColor{0.0f, 0.8f, 0.0f, 1.0f};
std::shared_ptr<eng::Texture> GameData::SlushImage;
int32_t GameData::SlushFillQuantity = 0;
eng::Color GameData::SlushLastUsedColor{0.0f, 0.0f, 0.0f, 0.0f};
eng::Vec2 GameData::strawImgSize{200.0f, 1000.0f};
eng::Vec3 GameData::strawImgPos{0.0f, 0.0f, 0.0f};
int32_t GameData::strawImgIndex = 0;
std::array<int32_t, GameData::kContainerCount> GameData::FlavorsContainersList{};

void GameData::Init() { GetAllData(); }

void GameData::GetAllData() { GetFlavorsContainersList(); }

void GameData::GetFlavorsContainersList() {
  // With no stored text the default supplies ten zeros, so every entry is set; a stored "5;7;"
  // sets only the first two and leaves the other eight as they are in memory.
  std::string text = eng::Prefs().GetString(keys::kData2, kEmptyContainersText);
  DecodeContainers(text, FlavorsContainersList);
}

void GameData::SetFlavorsContainersList() {
  eng::Prefs().SetString(keys::kData2, EncodeContainers(FlavorsContainersList));
  // Flushed at once: a killed app must not lose the levels of a refill.
  eng::Prefs().Flush();
}

void GameData::ResetSlushImages() {
  SlushFillQuantity = 0;
  SlushImage.reset();
  FinishedCupSprite.reset();
  FinishedSlushSprite.reset();
  FinishedToppingsSprite.reset();
  bFillFlavor = false;
  selectedFlavor = -1;
  selectedMold = 0;
  selectedFlavorColor = {0.0f, 0.8f, 0.0f, 1.0f};
  // White, not the transparent black of process start, so ResetAllForTests has to set this field
  // again after calling here.
  SlushLastUsedColor = {1.0f, 1.0f, 1.0f, 1.0f};
}

std::string GameData::EncodeContainers(const std::array<int32_t, kContainerCount>& list) {
  std::string s;
  for (int32_t v : list) {
    s += std::to_string(v);
    s += ';';
  }
  return s;
}

namespace {
// Reads one stored level into entry; leaves it as it was when the piece is
// not an integer.
void ReadLevel(std::string_view piece, int index, int32_t& entry) {
  int64_t v = 0;
  const char* last = piece.data() + piece.size();
  // from_chars skips no blanks and accepts no plus sign, and ptr must reach the end, so " 5", "+5"
  // and "5x" are all refused.
  auto [ptr, ec] = std::from_chars(piece.data(), last, v);
  if (ec == std::errc::result_out_of_range && ptr == last) {
    v = piece[0] == '-' ? INT64_MIN : INT64_MAX;  // an integer, only far too large: clamped below
  } else if (ec != std::errc() || ptr != last) {
    LOG_WARNING("\"Data2\" level " << index << " is \"" << piece << "\", not an integer; kept " << entry);
    return;
  }
  // Done before the range check, so -1 becomes 0 silently while -2 is clamped to 0 with a warning.
  if (v == -1) v = 0;
  if (v < 0 || v > GameData::kFullLevel) {
    int64_t c = v < 0 ? 0 : GameData::kFullLevel;
    LOG_WARNING("\"Data2\" level " << index << " is " << piece << ", outside 0..99; read as " << c);
    v = c;
  }
  entry = static_cast<int32_t>(v);
}
}  // namespace

void GameData::DecodeContainers(const std::string& text, std::array<int32_t, kContainerCount>& list) {
  int index = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t semi = text.find(';', start);
    size_t end = semi == std::string::npos ? text.size() : semi;
    std::string_view piece(text.data() + start, end - start);
    // An empty piece uses up no index but an unreadable one does: in "5;;7" the 7 lands in entry
    // 1, in "5;x;7" in entry 2.
    if (!piece.empty()) {
      if (index == kContainerCount) {
        LOG_WARNING("\"Data2\" holds more than ten levels; the extra ones are ignored");
        break;
      }
      ReadLevel(piece, index, list[index]);
      ++index;
    }
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
}

void GameData::ResetAllForTests() {
  ResetSlushImages();
  SlushLastUsedColor = {0.0f, 0.0f, 0.0f, 0.0f};
  strawImgSize = {200.0f, 1000.0f};
  strawImgPos = {0.0f, 0.0f, 0.0f};
  strawImgIndex = 0;
  FlavorsContainersList.fill(0);
}
