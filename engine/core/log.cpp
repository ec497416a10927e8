/*
 * Filters log lines by level and hands them to a replaceable sink, or to stderr when none is set.
 * Log and SetLogSink share one mutex, so no swap happens mid-delivery. LogCapture uses that swap
 * to collect lines in its own members.
 */
#include "engine/core/log.h"

#include <cstdio>
#include <mutex>

namespace eng {
namespace {
LogSink g_sink;
LogLevel g_min = LogLevel::Info;
int g_errors = 0;
// Lines may come from worker threads (a picture decoded off the main thread
// reports a corrupt file): one line at a time reaches the sink.
std::mutex g_logMutex;
}  // namespace

const char* LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return "debug";
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "?";
}

void Log(LogLevel level, std::string_view message) {
  std::lock_guard<std::mutex> lock(g_logMutex);
  if (level == LogLevel::Error) ++g_errors;
  if (level < g_min) return;
  if (g_sink) {
    // Runs with the mutex held, so a sink must not call Log or SetLogSink: std::mutex is not
    // recursive.
    g_sink(level, message);
    return;
  }
  std::fprintf(stderr, "[%s] %.*s\n", LogLevelName(level), static_cast<int>(message.size()),
               message.data());
}

LogSink SetLogSink(LogSink sink) {
  std::lock_guard<std::mutex> lock(g_logMutex);
  LogSink old = std::move(g_sink);
  g_sink = std::move(sink);
  return old;
}

void SetMinLogLevel(LogLevel level) { g_min = level; }
int LogErrorCount() { return g_errors; }
void ResetLogCounters() { g_errors = 0; }

LogCapture::LogCapture() {
  old_ = SetLogSink([this](LogLevel level, std::string_view msg) {
    ++counts_[static_cast<int>(level)];
    text_ += "[";
    text_ += LogLevelName(level);
    text_ += "] ";
    text_.append(msg);
    text_ += "\n";
  });
}

// Nested captures must end in reverse order, or a sink pointing at a destroyed capture is put
// back.
LogCapture::~LogCapture() { SetLogSink(std::move(old_)); }

void LogCapture::Clear() {
  text_.clear();
  for (int& c : counts_) c = 0;
}

}  // namespace eng
