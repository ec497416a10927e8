#include "game/shell/health.h"

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/platform/kv_store.h"
#include "game/shell/publisher/constant.h"
#include "game/state/keys.h"
#include "game/state/localization.h"

void Health::Initialize() {
  eng::Engine& e = eng::Engine::Get();
  if (e.activeSceneName() != "health") e.LoadScene("health");
}

bool Health::ShowsAdvice(const std::string& channel) {
  return channel != "none" && channel != "overseas" && channel != "hwedu";
}

const char* Health::DefaultLanguage(const std::string& channel) {
  return channel == "overseas" ? LocalizationManager::english : LocalizationManager::chinese;
}

void Health::Start() {
  std::string channel;
  if (Constant::instance) {
    channel = Constant::instance->getChannel();
  } else {
    // The content lacks its publisher bridge: behave as in test mode.
    LOG_ERROR("health: no Constant in the scene; channel taken as \"none\"");
    channel = "none";
  }
  if (ShowsAdvice(channel)) {
    if (health) health->SetActive(true);
    Invoke("DownHealth", kAdviceSeconds);
  } else {
    if (health) health->SetActive(false);
    DownHealth();
  }
  // Stored first (so building the language tables does not ask the bridge
  // again), then applied, so the texts of the next screens follow it.
  eng::Prefs().SetString(keys::kLang, DefaultLanguage(channel));
  LocalizationManager::GetInstance().setLang(DefaultLanguage(channel));
}

void Health::DownHealth() { eng::Engine::Get().LoadScene("Splash"); }

void Health::Describe(eng::ClassBuilder<Health>& c) {
  c.Field("health", &Health::health);
  c.Method("DownHealth", &Health::DownHealth);
}
