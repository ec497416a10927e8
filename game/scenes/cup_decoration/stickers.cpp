/*
 * Places a chosen sticker at a random spot under the holder and hands the transform tool over to
 * it, or empties the holder. CreateSticker checks its inputs, brings the old sticker to rest,
 * builds and positions the new one, and only then moves the link and the selection across. The
 * tool's ActiveDecoration is the one record of what is selected, so both methods update it there.
 */
#include "game/scenes/cup_decoration/stickers.h"

#include <cmath>

#include "engine/audio/audio.h"
#include "engine/content/scene_loader.h"
#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/ui/rect_transform.h"
#include "game/scenes/cup_decoration/decoration.h"
#include "game/scenes/cup_decoration/decoration_transform.h"
#include "game/shell/sound_manager.h"

void Stickers::Describe(eng::ClassBuilder<Stickers>& c) {
  c.Field("StickerTemplates", &Stickers::StickerTemplates);
  c.Field("StickersHolder", &Stickers::StickersHolder);
  c.Field("decorationTransform", &Stickers::decorationTransform);
  c.Field("placeSound", &Stickers::placeSound);
  c.Method("CreateSticker", &Stickers::CreateSticker);
  c.Method("DeleteAllStickers", &Stickers::DeleteAllStickers);
}

void Stickers::CreateSticker(int stickerIndex) {
  // With an empty template list every index is refused here.
  if (stickerIndex < 0 || stickerIndex >= static_cast<int>(StickerTemplates.size())) {
    LOG_ERROR("Stickers on \"" << gameObject()->Path() << "\": no sticker " << stickerIndex << " (have "
                               << StickerTemplates.size() << "); nothing placed");
    return;
  }
  if (!StickersHolder || !decorationTransform) {
    LOG_ERROR("Stickers on \"" << gameObject()->Path() << "\": StickersHolder or decorationTransform not set");
    return;
  }
  Decoration* previous = nullptr;
  if (eng::GameObject* g = decorationTransform->ActiveDecoration.Get()) previous = g->GetComponent<Decoration>();
  // This comes before the template is loaded: if loading fails, the old sticker is at rest but
  // still selected and linked.
  if (previous) previous->DeactivateDecoration();

  eng::GameObject* sticker =
      eng::InstantiateTemplate(StickerTemplates[static_cast<size_t>(stickerIndex)], StickersHolder);
  if (!sticker) return;  // the loader wrote the line
  Decoration* d = sticker->GetComponent<Decoration>();
  if (!d) {
    LOG_ERROR("Stickers: template \"" << StickerTemplates[static_cast<size_t>(stickerIndex)]
                                      << "\" has no Decoration; removed");
    eng::Engine::Get().Destroy(sticker);
    return;
  }
  // A uniform point in the unit disc.
  eng::Engine& engine = eng::Engine::Get();
  // The square root spreads points evenly over the area instead of crowding the centre. A random
  // value of 0.25 gives r = 0.5, or 50 units out, and a quarter of the disc's area does lie within
  // half its radius.
  const float r = std::sqrt(engine.RandomValue());
  const float a = engine.RandomRange(0.0f, 6.2831853f);
  const eng::Vec2 at{kPlaceRadius * r * std::cos(a), kPlaceRadius * r * std::sin(a)};
  eng::Transform& t = sticker->transform();
  t.SetLocalScale({1.0f, 1.0f, 1.0f});
  // A fresh UI object is placed by its anchored position at the next layout
  // pass: set that too, or the sticker jumps back to the holder's centre.
  if (eng::RectTransform* rt = sticker->GetComponent<eng::RectTransform>()) {
    rt->anchoredPosition = at;
    rt->ApplyLayoutInParent();
  }
  t.SetLocalPosition({at.x, at.y, 0.0f});
  // The target is a world position, unlike the local point above. Starting it at the sticker's own
  // place means there is no distance to pull it across.
  d->destintaion = t.position();

  if (previous) {
    // Only the selected sticker is linked and raised: the old one goes back
    // among the others.
    decorationTransform->Unlink(previous);
    // Only the depth changes; x and y stay where the drag left them.
    const eng::Vec3 q = previous->transform().position();
    previous->transform().SetPosition({q.x, q.y, 0.0f});
  }
  decorationTransform->ResetDecorationTransform();
  decorationTransform->Link(d);
  // This must be set before the tool is shown, because showing moves the tool to whatever
  // ActiveDecoration refers to.
  decorationTransform->ActiveDecoration = sticker;
  decorationTransform->ShowDecorationTransformTool();
  if (placeSound)
    if (SoundManager* s = SoundManager::Instance()) s->Play_Sound(placeSound);
}

void Stickers::DeleteAllStickers() {
  // Going from the last child to the first keeps the indexes still to be visited valid if a
  // removal shifts the list.
  if (StickersHolder)
    for (int i = StickersHolder->childCount() - 1; i >= 0; --i)
      eng::Engine::Get().Destroy(StickersHolder->GetChild(i)->gameObject());
  if (decorationTransform) {
    // The tool holds its own reference, so it is cleared as well; the next CreateSticker then
    // finds no previous sticker.
    decorationTransform->ActiveDecoration.Reset();
    decorationTransform->HideDecorationTransformTool();
  }
}
