#pragma once
// Log with levels. Every line goes to the current sink (stderr by default) as
// "[level] message". Tests and the monkey bot install their own sink to count
// or capture error lines.
#include <functional>
#include <sstream>
#include <string>
#include <string_view>

namespace eng {

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3 };

using LogSink = std::function<void(LogLevel, std::string_view)>;

// Writes one line. Lines below the minimum level are dropped.
void Log(LogLevel level, std::string_view message);
// Replaces the sink; an empty function restores stderr. Returns the old sink.
LogSink SetLogSink(LogSink sink);
void SetMinLogLevel(LogLevel level);
// Number of Error lines written since start (or since ResetLogCounters()).
int LogErrorCount();
void ResetLogCounters();
const char* LogLevelName(LogLevel level);

// Captures every line for as long as it lives (tests); restores the old sink.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  const std::string& Text() const { return text_; }
  int Count(LogLevel level) const { return counts_[static_cast<int>(level)]; }
  int Errors() const { return Count(LogLevel::Error); }
  bool Contains(std::string_view s) const { return text_.find(s) != std::string::npos; }
  void Clear();

 private:
  LogSink old_;
  std::string text_;
  int counts_[4] = {0, 0, 0, 0};
};

}  // namespace eng

#define SLUSH_LOG_(level, expr)                          \
  do {                                                   \
    std::ostringstream slush_log_os_;                    \
    slush_log_os_ << expr;                               \
    ::eng::Log(level, slush_log_os_.str());              \
  } while (0)
#define LOG_DEBUG(expr) SLUSH_LOG_(::eng::LogLevel::Debug, expr)
#define LOG_INFO(expr) SLUSH_LOG_(::eng::LogLevel::Info, expr)
#define LOG_WARNING(expr) SLUSH_LOG_(::eng::LogLevel::Warning, expr)
#define LOG_ERROR(expr) SLUSH_LOG_(::eng::LogLevel::Error, expr)
