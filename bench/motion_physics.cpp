// 100 dynamic bodies (fruit pieces: circles and boxes) dropped into a cup
// made of a floor and two slanted walls, run for 5 s of 60 Hz frames while
// they fall, pile up and settle. Goal: the average frame under 5% of the
// 16.7 ms budget. The ratio is printed after the table; the counters say how
// many pieces ended inside the cup and how many were asleep.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/physics/physics.h"
#include "engine/physics/register.h"

namespace {

using namespace eng;
constexpr double kBudgetNs = 1e9 / 60.0;
constexpr int kFrames = 300;

struct Cup {
  Engine engine;
  // Raw pointers kept for the end-of-run counters; Cup does not delete them.
  std::vector<Rigidbody2D*> pieces;

  Cup() {
    RegisterPhysicsComponents();
    // Here the size is set after the collider was added, without deactivating the object first,
    // and Refresh follows. The pieces below are set up while inactive instead.
    auto wall = [&](const char* name, Vec2 at, float deg, Vec2 size) {
      GameObject* g = engine.CreateObject(name);
      g->transform().SetLocalPosition({at.x, at.y, 0});
      g->transform().SetLocalRotation(deg);
      g->AddComponent<BoxCollider2D>()->size = size;
      g->GetComponent<BoxCollider2D>()->Refresh();
    };
    wall("Floor", {0, -3.5f}, 0, {2.4f, 0.2f});
    wall("Left", {-1.45f, -2.2f}, -12, {0.2f, 2.8f});
    wall("Right", {1.45f, -2.2f}, 12, {0.2f, 2.8f});
    for (int i = 0; i < 100; ++i) {
      GameObject* g = engine.CreateObject("Piece");
      // Ten columns by ten rows, the row coming from integer division: piece 37 starts at x = -1.0
      // + 0.22 * 7 = 0.54 and y = -0.5 + 0.3 * 3 = 0.4.
      g->transform().SetLocalPosition({-1.0f + 0.22f * (i % 10), -0.5f + 0.3f * (i / 10), 0});
      // Scatters the tilt over 0 to 89 degrees without a random source, so each run starts from
      // the same layout; piece 5 gets 185 % 90 = 5.
      g->transform().SetLocalRotation(static_cast<float>(i * 37 % 90));
      g->SetActive(false);
      // Odd pieces are circles, even ones boxes. For odd i, i % 4 is 1 or 3, so the radius is 0.10
      // or 0.12.
      if (i % 2) g->AddComponent<CircleCollider2D>()->radius = 0.09f + 0.01f * (i % 4);
      else g->AddComponent<BoxCollider2D>()->size = {0.18f, 0.14f};
      pieces.push_back(g->AddComponent<Rigidbody2D>());
      g->SetActive(true);
    }
  }
  int Inside() const {
    int n = 0;
    for (auto* p : pieces) {
      Vec2 at = p->position();
      // Adds 1 when the comparison holds. The lower bound is the floor's centre, 0.1 under its top
      // face, so a piece that dropped through the floor is not counted.
      n += at.y > -3.5f && at.y < -0.4f && std::fabs(at.x) < 1.6f;
    }
    return n;
  }
  float MaxSpeedInside() const {
    float m = 0;
    for (auto* p : pieces) {
      Vec2 at = p->position();
      // Uses the same bounds as Inside, so change both together. The result stays 0 when no piece
      // is inside.
      if (at.y > -3.5f && at.y < -0.4f && std::fabs(at.x) < 1.6f) m = std::max(m, p->velocity().Length());
    }
    return m;
  }
  int Asleep() const {
    int n = 0;
    for (auto* p : pieces) n += !p->IsAwake();
    return n;
  }
};

void BM_HundredBodiesSettleInACup(benchmark::State& state) {
  int inside = 0, asleep = 0;
  float maxSpeed = 0;
  for (auto _ : state) {
    // Each iteration needs a fresh cup, as a settled pile would cost less to step. Building it,
    // reading the counters and destroying it happen with the clock stopped, leaving just the 300
    // frames timed. The counters reported are those of the last iteration.
    state.PauseTiming();
    auto cup = std::make_unique<Cup>();
    state.ResumeTiming();
    for (int f = 0; f < kFrames; ++f) cup->engine.Frame(1.0 / 60);
    state.PauseTiming();
    inside = cup->Inside();
    asleep = cup->Asleep();
    maxSpeed = cup->MaxSpeedInside();
    cup.reset();
    state.ResumeTiming();
  }
  state.counters["frames"] = kFrames;
  state.counters["inside"] = inside;
  state.counters["asleep"] = asleep;
  state.counters["maxSpeedInside"] = maxSpeed;  // units/s at the end
}
BENCHMARK(BM_HundredBodiesSettleInACup)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> ns;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      ns[r.benchmark_name()] =
          r.GetAdjustedRealTime() * (r.time_unit == benchmark::kMillisecond ? 1e6 : r.time_unit == benchmark::kMicrosecond ? 1e3 : 1.0);
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (reporter.ns.count("BM_HundredBodiesSettleInACup")) {
    // One iteration is a whole 300-frame run, so it is divided down first: 150 ms gives 0.5 ms a
    // frame, which is 3.0% of the budget and "ok".
    const double perFrame = reporter.ns["BM_HundredBodiesSettleInACup"] / kFrames;
    const double r = perFrame / kBudgetNs;
    std::printf("ratio 100 bodies settling in a cup, average 60 Hz frame %.3f ms / 16.7 ms: %.1f%% (goal < 5%%) %s\n",
                perFrame / 1e6, r * 100, r < 0.05 ? "ok" : "MISSED");
  }
  benchmark::Shutdown();
  return 0;
}
