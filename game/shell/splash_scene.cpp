#include "game/shell/splash_scene.h"

#include <limits>

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/platform/kv_store.h"
#include "engine/render/svg.h"
#include "game/state/keys.h"

void SplashScene::Start() {
  sceneToLoad = "HomeScene";
  eng::KeyValueStore& prefs = eng::Prefs();
  int32_t previous = prefs.HasKey(keys::kAppStartedNumber) ? prefs.GetInt(keys::kAppStartedNumber, 0) : 0;
  // A corrupt or absurd count must not wrap into negatives.
  if (previous < 0) {
    LOG_ERROR("\"appStartedNumber\" was " << previous << "; counting from 0");
    previous = 0;
  }
  appStartedNumber = previous == std::numeric_limits<int32_t>::max() ? previous : previous + 1;
  prefs.SetInt(keys::kAppStartedNumber, appStartedNumber);
  // Written now: the next save may be minutes away (a setting, leaving the
  // flavour scene), and a start killed before it would not be counted. This
  // also keeps the language the launch chose.
  prefs.Flush();
  if (LoadPanel) LoadPanel->SetActive(false);
  Invoke("ShowLoadPanel", kLoadPanelSeconds);
  Invoke("Load", kLoadSeconds);
  // The splash shows for seconds: the next scene's art is rasterised on
  // worker threads meanwhile.
  eng::PrefetchSvgForScene(sceneToLoad);
}

void SplashScene::ShowLoadPanel() {
  if (LoadPanel) LoadPanel->SetActive(true);
}

void SplashScene::Load() { eng::Engine::Get().LoadScene(sceneToLoad); }

void SplashScene::Describe(eng::ClassBuilder<SplashScene>& c) {
  c.Field("appStartedNumber", &SplashScene::appStartedNumber);
  c.Field("sceneToLoad", &SplashScene::sceneToLoad);
  c.Field("LoadPanel", &SplashScene::LoadPanel);
  c.Method("ShowLoadPanel", &SplashScene::ShowLoadPanel);
  c.Method("Load", &SplashScene::Load);
}

void IntroLoading::LoadSpashScreen() { eng::Engine::Get().LoadScene("Splash"); }

void IntroLoading::Describe(eng::ClassBuilder<IntroLoading>& c) {
  c.Method("LoadSpashScreen", &IntroLoading::LoadSpashScreen);
}
