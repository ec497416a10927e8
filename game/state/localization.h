#pragma once
// LocalizationManager: one key-to-text table per language ("zh", "en") and
// the current language, persisted under "lang".
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

class LocalizationManager {
 public:
  using Table = std::unordered_map<std::string, std::string>;

  static constexpr const char* chinese = "zh";
  static constexpr const char* english = "en";

  // The shared instance, built on first use: reads both tables, stores the
  // channel's default language under "lang" when the key is missing, then
  // applies the stored language.
  static LocalizationManager& GetInstance();

  // Who tells the publisher channel ("overseas" picks English) to that first
  // choice: the live Constant sets it and clears it when it goes; none: the
  // channel is "none".
  static void SetChannelSource(std::function<std::string()> channel);

  std::string language = "zh";
  Table dic1;  // Chinese
  Table dic2;  // English

  void setLang(const std::string& lan);
  // The text for key in the current language, or nullptr (none).
  const std::string* GetValue(std::string_view key) const;

  // Reads one language table: lines split at '\n' (a '\r' before it is
  // dropped); the key is the text before the first '=', the value the text
  // between the first and the second '='. Blank lines are skipped silently;
  // a line without '=' or with an empty key is skipped with one log line; a
  // repeated key keeps its first entry with one log line.
  static void ParseTable(std::string_view text, std::string_view tableName, Table& out);

  // Forgets the shared instance (tests).
  static void ResetForTests();

 private:
  LocalizationManager() = default;
};
