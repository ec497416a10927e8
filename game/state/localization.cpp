/*
 * Looks up texts in two tables that are both read when the instance is first asked for. GetValue
 * chooses the table at each call, so setLang takes effect at the next lookup with nothing
 * reloaded. The channel source counts only while no language is stored, so it must be set before
 * the first GetInstance call to have a say.
 */
#include "game/state/localization.h"

#include <memory>
#include <utility>

#include "engine/content/resources.h"
#include "engine/core/log.h"
#include "engine/platform/kv_store.h"
#include "game/state/keys.h"

namespace {
std::function<std::string()> g_channel;

// Emptying this pointer makes the next GetInstance build everything anew; references handed out
// before then dangle.
std::unique_ptr<LocalizationManager>& Storage() {
  static std::unique_ptr<LocalizationManager> instance;
  return instance;
}

void ReadTable(const char* name, LocalizationManager::Table& out) {
  auto text = eng::LoadTextResource(name);
  if (!text) {
    LOG_ERROR("language table \"" << name << "\" is missing; its texts show empty");
    return;
  }
  LocalizationManager::ParseTable(*text, name, out);
}
}  // namespace

LocalizationManager& LocalizationManager::GetInstance() {
  auto& inst = Storage();
  if (!inst) {
    inst.reset(new LocalizationManager());
    ReadTable(chinese, inst->dic1);
    ReadTable(english, inst->dic2);
    if (!eng::Prefs().HasKey(keys::kLang)) {
      std::string channel = g_channel ? g_channel() : "none";
      eng::Prefs().SetString(keys::kLang, channel == "overseas" ? english : chinese);
    }
    inst->setLang(eng::Prefs().GetString(keys::kLang, chinese));
  }
  return *inst;
}

void LocalizationManager::ResetForTests() { Storage().reset(); }

void LocalizationManager::SetChannelSource(std::function<std::string()> channel) { g_channel = std::move(channel); }

void LocalizationManager::setLang(const std::string& lan) {
  language = lan;
  eng::Prefs().SetString(keys::kLang, lan);
}

const std::string* LocalizationManager::GetValue(std::string_view key) const {
  // Any language other than "zh" reads the English table, even one that has no table of its own.
  const Table& t = language == chinese ? dic1 : dic2;
  auto it = t.find(std::string(key));
  return it == t.end() ? nullptr : &it->second;
}

void LocalizationManager::ParseTable(std::string_view text, std::string_view tableName, Table& out) {
  size_t start = 0;
  int lineNo = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    size_t end = nl == std::string_view::npos ? text.size() : nl;
    std::string_view line = text.substr(start, end - start);
    ++lineNo;
    // Moved on before the checks below, so each continue still advances; on a last line without
    // '\n' it passes text.size() and ends the loop.
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0) {
      LOG_WARNING("language table \"" << tableName << "\" line " << lineNo
                                      << (eq == 0 ? " has an empty key" : " has no '='") << "; skipped");
      continue;
    }
    std::string_view key = line.substr(0, eq);
    std::string_view rest = line.substr(eq + 1);
    // Without a second '=' find gives npos and substr takes the whole rest. Nothing is trimmed: "a
    // = b=c" gives key "a " and value " b".
    std::string_view value = rest.substr(0, rest.find('='));
    auto [it, inserted] = out.emplace(std::string(key), std::string(value));
    if (!inserted)
      LOG_WARNING("language table \"" << tableName << "\" line " << lineNo << " repeats key \"" << key
                                      << "\"; the first entry is kept");
  }
}
