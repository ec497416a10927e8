// Costs of the engine core's dispatch against plain C++:
//   (a) a message sent by a name given as a string at the call, and by a
//       pre-interned id, against a direct virtual call on the same component
//       (goals: within 20x and 5x);
//   (b) resuming a routine against calling a std::function (goal: within 3x),
//       both per call, 1,000 at a time; the routine figure is a whole frame
//       with 1,000 routines waiting for the next frame, divided by 1,000;
//   (c) one frame of a 2,000-object scene with 500 updating behaviours
//       (goal: under 0.17 ms, 1% of a 60 Hz frame).
// The ratios are printed after the table (of the medians of five runs when
// started without arguments).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/engine.h"

// The virtual call the message is measured against: declared on a base that
// two classes implement, outside an anonymous namespace, so that the compiler
// cannot turn the call into a direct one (a tick loop over many classes sees
// the same indirect call).
namespace bench_core {
class HitBase : public eng::Component {
 public:
  virtual void Hit() = 0;
};
class OtherHit : public HitBase {
 public:
  ENG_COMPONENT(BenchOtherHit)
  int other = 0;
  void Hit() override { other += 2; }
};
}  // namespace bench_core

namespace {
using bench_core::HitBase;

class Target : public HitBase {
 public:
  ENG_COMPONENT(BenchTarget)
  int hits = 0;
  void Hit() override { ++hits; }
  void HitByName() { ++hits; }
  static void Describe(eng::ClassBuilder<Target>& c) { c.Method("Hit", &Target::HitByName); }
};

// Another registered class on the same object, as game objects usually carry
// several components.
class Neighbour : public eng::Component {
 public:
  ENG_COMPONENT(BenchNeighbour)
  void Other() {}
  static void Describe(eng::ClassBuilder<Neighbour>& c) { c.Method("Other", &Neighbour::Other); }
};

class Mover : public eng::Component {
 public:
  ENG_COMPONENT(BenchMover)
  float phase = 0;
  void Update() override { phase += eng::Time().deltaTime; }
};

class Still : public eng::Component {
 public:
  ENG_COMPONENT(BenchStill)
};

struct MessageScene {
  eng::Engine e;
  eng::GameObject* obj;
  Target* target;
  // neighbours: other registered components on the object besides the target.
  explicit MessageScene(bool neighbours) {
    obj = e.CreateObject("Obj");
    if (neighbours) obj->AddComponent<Neighbour>();
    target = obj->AddComponent<Target>();
    if (neighbours) obj->AddComponent<Still>();
  }
};

void BM_VirtualCall(benchmark::State& state) {
  MessageScene s(false);
  HitBase* h = s.target;
  bench_core::OtherHit* o = s.obj->AddComponent<bench_core::OtherHit>();
  o->Hit();
  for (auto _ : state) {
    benchmark::DoNotOptimize(h);
    h->Hit();
  }
  benchmark::DoNotOptimize(s.target->hits);
}
BENCHMARK(BM_VirtualCall);

void BM_MessageByString(benchmark::State& state) {
  MessageScene s(state.range(0) != 0);
  for (auto _ : state) {
    int n = s.obj->SendMessage("Hit");
    benchmark::DoNotOptimize(n);
  }
  if (s.target->hits == 0) state.SkipWithError("the message reached nobody");
}
BENCHMARK(BM_MessageByString)->Arg(0)->Arg(1);

void BM_MessageById(benchmark::State& state) {
  MessageScene s(state.range(0) != 0);
  const eng::NameId id = eng::Intern("Hit");
  for (auto _ : state) {
    int n = s.obj->SendMessage(id);
    benchmark::DoNotOptimize(n);
  }
  if (s.target->hits == 0) state.SkipWithError("the message reached nobody");
}
BENCHMARK(BM_MessageById)->Arg(0)->Arg(1);

constexpr int kCalls = 1000;
int g_counter = 0;

void BM_StdFunctionCall(benchmark::State& state) {
  std::vector<std::function<void()>> fns;
  for (int i = 0; i < kCalls; ++i) fns.emplace_back([] { ++g_counter; });
  for (auto _ : state) {
    for (auto& f : fns) f();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
  state.counters["per_call_ns"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kCalls, benchmark::Counter::kIsRate |
                                                                                benchmark::Counter::kInvert);
}
BENCHMARK(BM_StdFunctionCall);

eng::Routine Forever() {
  for (;;) {
    ++g_counter;
    co_await eng::NextFrame();
  }
}

void BM_RoutineResume(benchmark::State& state) {
  eng::Engine e;
  Still* owner = e.CreateObject("Owner")->AddComponent<Still>();
  for (int i = 0; i < kCalls; ++i) owner->StartCoroutine(Forever());
  for (auto _ : state) e.Frame(1.0 / 60);
  state.SetItemsProcessed(state.iterations() * kCalls);
  state.counters["per_call_ns"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kCalls, benchmark::Counter::kIsRate |
                                                                                benchmark::Counter::kInvert);
}
BENCHMARK(BM_RoutineResume);

// 100 roots of 20 objects each (a root, 4 panels, 15 leaves); 500 of the
// 2,000 objects carry an updating behaviour, every object a still one.
void BM_Frame2000Objects500Updating(benchmark::State& state) {
  eng::Engine e;
  int movers = 0;
  for (int r = 0; r < 100; ++r) {
    eng::GameObject* root = e.CreateObject("Root" + std::to_string(r));
    root->AddComponent<Still>();
    std::vector<eng::GameObject*> all{root};
    for (int p = 0; p < 4; ++p) {
      eng::GameObject* panel = e.CreateObject("Panel" + std::to_string(p), &root->transform());
      panel->AddComponent<Still>();
      all.push_back(panel);
      for (int l = 0; l < (p == 3 ? 3 : 4); ++l) {
        eng::GameObject* leaf = e.CreateObject("Leaf" + std::to_string(l), &panel->transform());
        leaf->AddComponent<Still>();
        all.push_back(leaf);
      }
    }
    for (int i = 0; i < 5; ++i) {
      all[static_cast<size_t>(i * 4)]->AddComponent<Mover>();
      ++movers;
    }
  }
  e.Frame(1.0 / 60);  // Start
  for (auto _ : state) e.Frame(1.0 / 60);
  state.counters["objects"] = 2000;
  state.counters["updating"] = movers;
}
BENCHMARK(BM_Frame2000Objects500Updating);

// Keeps each benchmark's time per iteration (the median when repeated).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> ns;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      const std::string name = r.run_name.str();
      if (r.run_type == Run::RT_Aggregate) {
        if (r.aggregate_name == "median") {
          ns[name] = r.GetAdjustedRealTime();
          medians_.insert(name);
        }
      } else if (!medians_.count(name)) {
        ns[name] = r.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

 private:
  std::set<std::string> medians_;
};

void PrintRatio(const char* what, double ratio, double goal) {
  std::printf("ratio %-40s %6.2fx  (goal <= %gx: %s)\n", what, ratio, goal, ratio <= goal ? "ok" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  // Without arguments: five repetitions, ratios of the medians (the figures
  // are a few nanoseconds; one run on a busy machine is noise).
  std::vector<char*> args(argv, argv + argc);
  char reps[] = "--benchmark_repetitions=5";
  char aggregates[] = "--benchmark_report_aggregates_only=true";
  if (argc == 1) {
    args.push_back(reps);
    args.push_back(aggregates);
  }
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto& ns = reporter.ns;
  if (ns.count("BM_VirtualCall")) {
    const double v = ns["BM_VirtualCall"];
    if (ns.count("BM_MessageByString/0"))
      PrintRatio("message by string name / virtual call", ns["BM_MessageByString/0"] / v, 20);
    if (ns.count("BM_MessageById/0")) PrintRatio("message by interned id / virtual call", ns["BM_MessageById/0"] / v, 5);
    if (ns.count("BM_MessageByString/1"))
      std::printf("(with two more components on the object: by string %.2fx, by id %.2fx)\n",
                  ns["BM_MessageByString/1"] / v, ns["BM_MessageById/1"] / v);
  }
  if (ns.count("BM_StdFunctionCall") && ns.count("BM_RoutineResume"))
    PrintRatio("routine resume / std::function call", ns["BM_RoutineResume"] / ns["BM_StdFunctionCall"], 3);
  if (ns.count("BM_Frame2000Objects500Updating")) {
    const double ms = ns["BM_Frame2000Objects500Updating"] / 1e6;
    std::printf("frame of 2,000 objects, 500 updating: %.4f ms  (goal < 0.17 ms: %s)\n", ms, ms < 0.17 ? "ok" : "MISSED");
  }
  benchmark::Shutdown();
  return 0;
}
