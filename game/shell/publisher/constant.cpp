/*
 * Passes the game's questions and reports to the publisher's activity, or answers the questions
 * itself in test mode. The first instance to wake becomes the shared one and the channel source
 * for localization. Outside test mode the getters refresh a field from the activity and return it,
 * so without an activity the field's present value stands. SetDesktopChannel has to run before
 * Awake for its channel to switch test mode off.
 */
#include "game/shell/publisher/constant.h"

#include "engine/core/engine.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "game/shell/publisher/activity.h"
#include "game/shell/publisher/build_settings.h"
#include "game/shell/publisher/reward_node.h"
#include "game/state/localization.h"

Constant* Constant::instance = nullptr;

namespace {
std::string g_desktopChannel;
// Empty means the compiled-in setting decides; a stored false overrides too, so a store build can
// be tested as a plain one.
std::optional<bool> g_storeBuildForTests;
}  // namespace

bool Constant::BuildIsStore() { return g_storeBuildForTests.value_or(publisher::kStoreBuild); }
void Constant::SetStoreBuildForTests(std::optional<bool> store) { g_storeBuildForTests = store; }

void Constant::SetDesktopChannel(const std::string& channel) {
  g_desktopChannel = channel;
  SetCurrentActivity(channel.empty() ? nullptr : std::make_unique<DesktopActivity>(channel));
}

void Constant::Awake() {
  if (!g_desktopChannel.empty()) isTest = false;
  if (!instance) {
    instance = this;
    LocalizationManager::SetChannelSource([this] { return getChannel(); });
  }
  RewardNode::Ensure();
}

// The channel source captures this, so it must go when the instance does. A duplicate being
// destroyed leaves both alone.
void Constant::OnDestroy() {
  if (instance == this) {
    instance = nullptr;
    LocalizationManager::SetChannelSource({});
  }
}

bool Constant::UseActivity() const { return !isTest && CurrentActivity() != nullptr; }

bool Constant::getReward() {
  if (isTest) {
    LOG_INFO("getReward false (test)");
    return false;
  }
  if (UseActivity()) bReward = CurrentActivity()->CallBool("getReward");
  LOG_INFO("getReward " << (bReward ? "true" : "false"));
  return bReward;
}

std::string Constant::getChannel() {
  if (isTest) {
    LOG_INFO("getChannel none (test)");
    return "none";
  }
  if (UseActivity()) sChannel = CurrentActivity()->CallString("getChannel");
  LOG_INFO("getChannel " << sChannel);
  return sChannel;
}

int Constant::getAge() {
  if (isTest) {
    LOG_INFO("getAge 18 (test)");
    return 18;
  }
  if (UseActivity()) nAge = CurrentActivity()->CallInt("getAge");
  LOG_INFO("getAge " << nAge);
  return nAge;
}

void Constant::changeState(int num) {
  LOG_INFO("changeState " << num);
  if (UseActivity()) CurrentActivity()->Call("changeState", num);
}

void Constant::exit() {
  LOG_INFO("exit");
  if (isTest) {
    LeaveGame();
    return;
  }
  if (UseActivity()) CurrentActivity()->Call("exit");
}

void Constant::moreGame() {
  LOG_INFO("moreGame");
  if (UseActivity()) CurrentActivity()->Call("moreGame");
}

void Constant::clickYS() {
  LOG_INFO("clickYS");
  if (UseActivity()) CurrentActivity()->Call("clickYS");
}

void Constant::clickAge() {
  LOG_INFO("clickAge");
  if (UseActivity()) CurrentActivity()->Call("clickAge");
}

void Constant::openVideo(std::function<void()> call) {
  LOG_INFO("openVideo");
  // Stored before the branch because RewardSuccess takes it from here, within this same call when
  // no activity is used. A second request replaces a callback still waiting.
  pendingVideo_ = std::move(call);
  if (!UseActivity()) {
    RewardSuccess();
    return;
  }
  // The service answers with "RewardSuccess" sent to RewardNode by name.
  CurrentActivity()->PlayVideo();
}

void Constant::RewardSuccess() {
  LOG_INFO("RewardSuccess");
  // Moved out and cleared before it runs, so a callback that opens another video keeps its new
  // entry, and a repeated RewardSuccess finds nothing to run.
  auto call = std::move(pendingVideo_);
  pendingVideo_ = nullptr;
  if (call) call();
}

void Constant::Describe(eng::ClassBuilder<Constant>& c) {
  c.Field("isTest", &Constant::isTest);
  c.Field("sChannel", &Constant::sChannel);
  c.Field("nAge", &Constant::nAge);
  c.Field("bReward", &Constant::bReward);
  c.Method("RewardSuccess", &Constant::RewardSuccess);
  c.Method("changeState", &Constant::changeState);
}
