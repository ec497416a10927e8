/*
 * Fills the component registry and sets the start-up hook. Each registration names a C++ class as
 * a template argument, so the class must be complete here, which is why the list of includes is so
 * long. RegisterAllComponents runs the engine's groups first and then the game's list.
 * Registration has to happen before a scene or template that names these types is loaded.
 * InstallLaunchHook is separate from both, so a caller can register everything and still start
 * without the health screen.
 */
#include "game/register.h"

#include "engine/anim/register.h"
#include "engine/audio/register.h"
#include "engine/core/component.h"
#include "engine/core/engine.h"
#include "engine/paint/register.h"
#include "engine/physics/register.h"
#include "engine/render/renderer.h"
#include "engine/ui/register.h"
#include "game/scenes/ice/blender_handle.h"
#include "game/scenes/ice/dish_script.h"
#include "game/scenes/ice/cut_fruit_scene.h"
#include "game/scenes/ice/drag_item.h"
#include "game/scenes/ice/ice_demo.h"
#include "game/scenes/ice/knife.h"
#include "game/scenes/ice/mix_slush_scene.h"
#include "game/scenes/ice/make_ice_scene.h"
#include "game/scenes/select_flavor/fill_cup.h"
#include "game/scenes/select_flavor/select_flavor_scene.h"
#include "game/scenes/select_flavor/slushy_flavors_slider.h"
#include "game/scenes/slush/select_decoration_menu.h"
#include "game/scenes/slush/slush_decoration_scene.h"
#include "game/scenes/slush/straw.h"
#include "game/scenes/slush/drink_slush_scene.h"
#include "game/picture/dialog_save_picture_manager.h"
#include "game/picture/picture_gallery.h"
#include "game/picture/capture_image.h"
#include "game/scenes/cup_decoration/cup_decoration_scene.h"
#include "game/scenes/cup_decoration/decoration.h"
#include "game/scenes/cup_decoration/decoration_transform.h"
#include "game/scenes/cup_decoration/stickers.h"
#include "game/shell/animation_events.h"
#include "game/shell/block_clicks.h"
#include "game/shell/button_scale_eff.h"
#include "game/shell/escape_button_manager.h"
#include "game/shell/graphic_ignore_raycast.h"
#include "game/shell/health.h"
#include "game/scenes/home/home_scene.h"
#include "game/shell/level_transition.h"
#include "game/shell/menu.h"
#include "game/shell/menu_manager.h"
#include "game/shell/parental_gate.h"
#include "game/shell/play_through_keeper.h"
#include "game/shell/publisher/constant.h"
#include "game/shell/publisher/reward_node.h"
#include "game/shell/publisher/publisher_buttons.h"
#include "game/shell/rate.h"
#include "game/shell/sound_manager.h"
#include "game/shell/splash_scene.h"
#include "game/shell/tutorial.h"
#include "game/shell/velloq_button2.h"
#include "game/state/localization_components.h"

// A new game component needs its header included above and a line here; writing its ENG_COMPONENT
// and Describe alone does not add it to this list.
void RegisterGameComponents() {
  eng::RegisterComponent<Constant>();
  eng::RegisterComponent<RewardNode>();
  eng::RegisterComponent<ButtonMgr>();
  eng::RegisterComponent<DialogMgr>();
  eng::RegisterComponent<CloseBtnMgr>();
  eng::RegisterComponent<PauseOnResume>();
  eng::RegisterComponent<SoundManager>();
  eng::RegisterComponent<BlockClicks>();
  eng::RegisterComponent<Menu>();
  eng::RegisterComponent<MenuManager>();
  eng::RegisterComponent<EscapeButtonManager>();
  eng::RegisterComponent<PlayThroughKeeper>();
  eng::RegisterComponent<LevelTransition>();
  eng::RegisterComponent<AnimationEvents>();
  eng::RegisterComponent<VelloqButton2>();
  eng::RegisterComponent<GraphicIgnoreRaycast>();
  eng::RegisterComponent<Tutorial>();
  eng::RegisterComponent<LocalizationText>();
  eng::RegisterComponent<LocalizationImage>();
  eng::RegisterComponent<ButtonClick>();
  eng::RegisterComponent<Health>();
  eng::RegisterComponent<SplashScene>();
  eng::RegisterComponent<IntroLoading>();
  eng::RegisterComponent<HomeScene>();
  eng::RegisterComponent<Rate>();
  eng::RegisterComponent<ParentalGate>();
  eng::RegisterComponent<FillCup>();
  eng::RegisterComponent<SlushyFlavorsSlider>();
  eng::RegisterComponent<SelectFlavorScene>();
  eng::RegisterComponent<DragItem>();
  eng::RegisterComponent<DishScript>();
  eng::RegisterComponent<CutFruitScene>();
  eng::RegisterComponent<Knife>();
  eng::RegisterComponent<IceDemo>();
  eng::RegisterComponent<BlenderHandle>();
  eng::RegisterComponent<MixSlushScene>();
  eng::RegisterComponent<MakeIceScene>();
  eng::RegisterComponent<ButtonScaleEff>();
  // CupDecorationScene reaches this one through CaptureImage::Instance, not through a scene field.
  // With no instance, Next logs an error and still loads "SelectFlavor", but no cup picture is
  // made.
  eng::RegisterComponent<CaptureImage>();
  eng::RegisterComponent<CupDecorationScene>();
  // Named by the sticker templates (assets/templates/Sticker*.json), so searching only the scene
  // files for its type can make this line look unneeded.
  eng::RegisterComponent<Decoration>();
  eng::RegisterComponent<DecorationTransform>();
  // CupDecorationScene looks this up on its own object at start; if it is not found there,
  // stickers cannot be placed.
  eng::RegisterComponent<Stickers>();
  eng::RegisterComponent<SelectDecorationMenu>();
  eng::RegisterComponent<Straw>();
  eng::RegisterComponent<DrinkSlushScene>();
  eng::RegisterComponent<DialogSavePictureManager>();
  eng::RegisterComponent<PictureGallery>();
  eng::RegisterComponent<SlushDecorationScene>();
}

// RegisterGameComponents alone is not enough for real content: a sticker template, for example,
// names RectTransform and Rigidbody2D beside the game's Decoration.
void RegisterAllComponents() {
  eng::RegisterRenderComponents();
  eng::RegisterUiComponents();
  eng::RegisterAnimComponents();
  eng::RegisterPhysicsComponents();
  eng::RegisterAudioComponents();
  eng::RegisterPaintComponents();
  RegisterGameComponents();
}

void InstallLaunchHook(eng::Engine& engine) {
  // The lambda captures nothing, so the stored hook holds no reference to the engine or to this
  // call's locals. Health::Initialize is called without an object, so no Health component has to
  // exist yet.
  engine.AddAfterFirstSceneHook([] { Health::Initialize(); });
}
