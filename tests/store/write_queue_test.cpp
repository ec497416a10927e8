// The browser's write-through order (engine/platform/write_queue.h), driven
// by a fake writer that finishes only when the test says so.
#include "engine/platform/write_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log.h"

namespace {

// The queue's start callback does no I/O: it only counts. A write therefore stays in progress
// until the test calls queue.Finished, which lets each test place requests before, during and
// after one.
struct FakeStorage {
  int started = 0;  // writes begun
  // The callback holds this object's address, as do those from Note, so a FakeStorage must stay
  // where it was built.
  eng::WriteQueue queue{[this] { ++started; }};
  std::vector<std::string> answers;
  std::function<void(bool)> Note(const std::string& who) {
    return [this, who](bool ok) { answers.push_back(who + (ok ? " ok" : " failed")); };
  }
};

TEST(WriteQueue, RequestsDuringAWriteShareOneWriteAfterIt) {
  FakeStorage s;
  s.queue.Request(s.Note("a"));
  EXPECT_EQ(s.started, 1);
  EXPECT_TRUE(s.queue.Busy());
  s.queue.Request(s.Note("b"));
  s.queue.Request({});  // a flush that wants no answer
  s.queue.Request(s.Note("c"));
  EXPECT_EQ(s.started, 1) << "never two writes at once";
  EXPECT_TRUE(s.answers.empty());

  s.queue.Finished(true, "");
  EXPECT_EQ(s.answers, (std::vector<std::string>{"a ok"})) << "b and c came after the first write began";
  EXPECT_EQ(s.started, 2) << "one more write for all three";
  EXPECT_TRUE(s.queue.Busy());

  // Ends the shared write: b and c are answered in the order they asked, the empty callback adds
  // nothing, and with no request left waiting started stays at 2.
  s.queue.Finished(true, "");
  EXPECT_EQ(s.answers, (std::vector<std::string>{"a ok", "b ok", "c ok"}));
  EXPECT_EQ(s.started, 2);
  EXPECT_FALSE(s.queue.Busy());
}

TEST(WriteQueue, AFailureAnswersItsRequestsAndIsLoggedOncePerRun) {
  FakeStorage s;
  eng::LogCapture log;
  struct Case {
    bool ok;
    // Running total of error lines, not a count per case: the second failure leaves it at 1, and
    // the success in between is what lets the last failure raise it to 2.
    int errorsAfter;
  };
  // Fail, fail, succeed, fail: one line for each run of failures.
  const Case cases[] = {{false, 1}, {false, 1}, {true, 1}, {false, 2}};
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(i);
    // The queue is idle at the top of each round, so every request begins its own write, which
    // gives the four starts checked at the end.
    s.queue.Request(s.Note(std::to_string(i)));
    s.queue.Finished(c.ok, "QuotaExceededError");
    EXPECT_EQ(s.answers.back(), std::to_string(i) + (c.ok ? " ok" : " failed"));
    EXPECT_EQ(log.Count(eng::LogLevel::Error), c.errorsAfter);
    EXPECT_FALSE(s.queue.Busy()) << "a failed write does not hold the queue";
    ++i;
  }
  EXPECT_TRUE(log.Contains("QuotaExceededError")) << log.Text();
  EXPECT_EQ(s.started, 4);
}

TEST(WriteQueue, AnAnswerMayAskAgainAndAStrayAnswerIsIgnored) {
  FakeStorage s;
  bool askedAgain = false;
  // This answer runs inside Finished and calls Request on the same queue, so the queue must cope
  // with being re-entered while it hands out answers.
  s.queue.Request([&](bool) {
    askedAgain = true;
    s.queue.Request(s.Note("from the answer"));
  });
  s.queue.Finished(true, "");
  EXPECT_TRUE(askedAgain);
  EXPECT_EQ(s.started, 2) << "the request from inside the answer got its own write";
  s.queue.Finished(true, "");
  EXPECT_EQ(s.answers, (std::vector<std::string>{"from the answer ok"}));
  EXPECT_FALSE(s.queue.Busy());

  s.queue.Finished(false, "late");  // no write runs: nothing to answer, nothing logged
  // Had the last callback been kept and run again, a second entry, "from the answer failed", would
  // be here.
  EXPECT_EQ(s.answers.size(), 1u);
  EXPECT_FALSE(s.queue.Busy());
}

}  // namespace
