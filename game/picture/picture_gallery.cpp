#include "game/picture/picture_gallery.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/platform/file_layer.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/scroll_rect.h"
#include "game/picture/dialog_save_picture_manager.h"

namespace {
constexpr std::string_view kExt = ".png";
}  // namespace

namespace {

// The digits after `prefix`, or "" when the name is not prefix + digits.
// Any number of digits: names are compared as numbers by their digits
// without leading zeros (fewer digits is smaller), so nothing overflows and
// no name is ever too long to count.
std::string_view DigitsOf(std::string_view name, std::string_view prefix) {
  if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return {};
  const std::string_view digits = name.substr(prefix.size());
  for (char ch : digits)
    if (ch < '0' || ch > '9') return {};
  return digits;
}

std::string_view Significant(std::string_view digits) {
  const size_t nz = digits.find_first_not_of('0');
  return nz == std::string_view::npos ? std::string_view{} : digits.substr(nz);
}

// a < b as numbers.
bool NumberLess(std::string_view a, std::string_view b) {
  a = Significant(a);
  b = Significant(b);
  return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// digits + 1, in decimal.
std::string PlusOne(std::string_view digits) {
  std::string n(Significant(digits));
  if (n.empty()) return "1";
  int i = static_cast<int>(n.size()) - 1;
  while (i >= 0 && n[static_cast<size_t>(i)] == '9') n[static_cast<size_t>(i--)] = '0';
  if (i < 0) n.insert(n.begin(), '1');
  else ++n[static_cast<size_t>(i)];
  return n;
}

}  // namespace

long long PictureNumber(const std::string& name, const std::string& prefix) {
  const std::string_view digits = DigitsOf(name, prefix);
  if (digits.empty()) return -1;
  const std::string_view sig = Significant(digits);
  if (sig.size() > 18) return -1;  // a real name, but past what a long long holds
  long long n = 0;
  for (char ch : sig) n = n * 10 + (ch - '0');
  return n;
}

std::vector<std::string> ListSavedPictures(const std::string& directory, const std::string& prefix) {
  std::vector<std::string> found;
  const std::string root = DialogSavePictureManager::PersistentDataPath();
  if (root.empty() || !DialogSavePictureManager::IsPlainName(directory)) return {};
  std::vector<std::string> names;
  if (eng::RealFileLayer::Instance().ListDir(root + "/" + directory, names) != 0) return {};
  for (const std::string& file : names) {
    if (file.size() <= kExt.size() || !file.ends_with(kExt)) continue;
    std::string base = file.substr(0, file.size() - kExt.size());
    if (!DigitsOf(base, prefix).empty()) found.push_back(std::move(base));
  }
  // Highest number first; equal numbers ("Slush7", "Slush007") by name so
  // the order never depends on the directory's.
  std::sort(found.begin(), found.end(), [&](const std::string& a, const std::string& b) {
    const std::string_view da = DigitsOf(a, prefix), db = DigitsOf(b, prefix);
    if (NumberLess(db, da)) return true;
    if (NumberLess(da, db)) return false;
    return a > b;
  });
  return found;
}

std::string NextPictureName(const std::string& directory, const std::string& prefix) {
  const std::vector<std::string> saved = ListSavedPictures(directory, prefix);
  std::string next = PlusOne(saved.empty() ? std::string_view{} : DigitsOf(saved.front(), prefix));
  // Never a name that is taken, whatever else sits in the folder.
  const std::string root = DialogSavePictureManager::PersistentDataPath();
  for (;;) {
    if (next.size() < 3) next.insert(0, 3 - next.size(), '0');
    const std::string name = prefix + next;
    if (root.empty() || !eng::RealFileLayer::Instance().Exists(root + "/" + directory + "/" + name + std::string(kExt)))
      return name;
    next = PlusOne(next);
  }
}

eng::TexturePtr TrimToContent(const eng::TexturePtr& picture, int margin) {
  if (!picture) return nullptr;
  const int w = picture->Width(), h = picture->Height();
  int x0 = w, y0 = h, x1 = -1, y1 = -1;
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = picture->Row(y);
    for (int x = 0; x < w; ++x) {
      if (row[x * 4 + 3] == 0) continue;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
      y0 = std::min(y0, y);
      y1 = std::max(y1, y);
    }
  }
  if (x1 < 0) return picture;
  x0 = std::max(0, x0 - margin);
  y0 = std::max(0, y0 - margin);
  x1 = std::min(w - 1, x1 + margin);
  y1 = std::min(h - 1, y1 + margin);
  const int cw = x1 - x0 + 1, ch = y1 - y0 + 1;
  if (cw == w && ch == h) return picture;
  auto out = eng::Texture::Create(cw, ch);
  out->SetPixelBytes(picture->GetPixelBytes(x0, y0, cw, ch));
  out->Apply();
  return out;
}

void PictureGallery::Refresh() {
  eng::Engine& e = eng::Engine::Get();
  for (auto& ref : items_)
    if (eng::GameObject* g = ref.Get()) e.Destroy(g);
  items_.clear();
  shown_ = ListSavedPictures(directory, prefix);
  if (static_cast<int>(shown_.size()) > maxItems) shown_.resize(static_cast<size_t>(std::max(0, maxItems)));
  if (emptyText) emptyText->SetActive(shown_.empty());
  if (!content) {
    LOG_ERROR("PictureGallery on \"" << gameObject()->Path() << "\": no content to place the pictures in");
    return;
  }
  const int cols = std::max(1, columns);
  const int rows = (static_cast<int>(shown_.size()) + cols - 1) / cols;
  const float cell = itemSize + spacing;
  // The content grows downwards from the top of the view.
  content->anchorMin = {0.0f, 1.0f};
  content->anchorMax = {1.0f, 1.0f};
  content->pivot = {0.5f, 1.0f};
  content->anchoredPosition = {0.0f, 0.0f};
  content->sizeDelta = {0.0f, rows * cell + spacing};
  content->DiscardTransformMoves();

  for (size_t i = 0; i < shown_.size(); ++i) {
    const int col = static_cast<int>(i) % cols, row = static_cast<int>(i) / cols;
    eng::GameObject* item = e.CreateObject("Picture" + std::to_string(i + 1), &content->transform());
    auto* rt = item->AddComponent<eng::RectTransform>();
    rt->anchorMin = rt->anchorMax = {0.5f, 1.0f};
    rt->sizeDelta = {itemSize, itemSize};
    rt->anchoredPosition = {(col - (cols - 1) * 0.5f) * cell, -(spacing + itemSize * 0.5f + row * cell)};
    auto* frame = item->AddComponent<eng::Image>();
    frame->SetSpriteName("gallery_frame");
    frame->SetRaycastTarget(false);  // drags on the pictures scroll the view

    eng::TexturePtr tex = DialogSavePictureManager::LoadTextureFromFile(directory, shown_[i], 1, 1);
    eng::GameObject* pic = e.CreateObject("Image", &item->transform());
    auto* prt = pic->AddComponent<eng::RectTransform>();
    // Fit inside the frame's inner area, keeping the picture's aspect.
    const float inner = itemSize * 0.84f;
    const float w = static_cast<float>(tex->Width()), h = static_cast<float>(tex->Height());
    const float s = inner / std::max(w, h);
    prt->sizeDelta = {w * s, h * s};
    auto* raw = pic->AddComponent<eng::RawImage>();
    raw->SetTexture(tex);
    raw->SetRaycastTarget(false);
    items_.push_back(item);
  }
  if (scrollView) scrollView->StopMovement();  // content placed at the top above
}

void PictureGallery::Describe(eng::ClassBuilder<PictureGallery>& c) {
  c.Field("content", &PictureGallery::content);
  c.Field("scrollView", &PictureGallery::scrollView);
  c.Field("emptyText", &PictureGallery::emptyText);
  c.Field("directory", &PictureGallery::directory);
  c.Field("prefix", &PictureGallery::prefix);
  c.Field("columns", &PictureGallery::columns);
  c.Field("itemSize", &PictureGallery::itemSize);
  c.Field("spacing", &PictureGallery::spacing);
  c.Field("maxItems", &PictureGallery::maxItems);
  c.Method("Refresh", &PictureGallery::Refresh);
}
