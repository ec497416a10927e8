#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan+UBSan) into build-fuzz/ and runs
# each for SECONDS (default 60), seeded from fuzz/corpus/<target>/ and the
# game's own assets. Prints executions and coverage per target. A crash or a
# broken promise leaves the input in build-fuzz/findings/<target>/; copy it
# (minimised with `fuzz_<target> -minimize_crash=1`) into fuzz/corpus/<target>/
# so tests/fuzz replays it from then on.
#
#   tools/fuzz.sh [SECONDS] [TARGET...]     targets: scene anim prefs lang data2 png svg
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(scene anim prefs lang data2 png svg)

bash tools/setup.sh >/dev/null
jobs=${SLUSH_JOBS:-$(nproc)}  # fewer when other builds share the machine
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSLUSH_FUZZ=ON \
  -DSLUSH_COMPILE_JOBS="$jobs" -DSLUSH_LINK_JOBS="$(( (jobs + 1) / 2 ))" >/dev/null
ninja -C build-fuzz fuzz_all >/dev/null

export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1
failed=0
printf '%-6s %12s %8s %8s %s\n' target execs cov ft result
for t in "${targets[@]}"; do
  corpus=build-fuzz/corpus/$t
  findings=build-fuzz/findings/$t
  mkdir -p "$corpus" "$findings"
  cp -n fuzz/corpus/"$t"/* "$corpus"/ 2>/dev/null || true
  dict=()
  case $t in
    scene) cp -n assets/scenes/*.json assets/templates/*.json "$corpus"/; dict=(-dict=fuzz/json.dict) ;;
    anim) cp -n assets/anim/*.json "$corpus"/; dict=(-dict=fuzz/json.dict) ;;
    prefs) dict=(-dict=fuzz/json.dict) ;;
    lang) cp -n assets/text/*.txt "$corpus"/ ;;
    png) cp -n assets/sprites/*.png "$corpus"/ ;;
    svg) cp -n assets/sprites/*.svg "$corpus"/ ;;
  esac
  log=build-fuzz/fuzz-$t.log
  set +e
  ./build-fuzz/fuzz/fuzz_"$t" -max_total_time="$secs" -max_len=65536 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings"/ "${dict[@]}" "$corpus" >"$log" 2>&1
  rc=$?
  set -e
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo "?")
  last=$(grep -E '^#[0-9]+' "$log" | tail -1)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  result=ok
  if [ $rc -ne 0 ]; then
    result="FINDING (see $log, $findings)"
    failed=1
  fi
  printf '%-6s %12s %8s %8s %s\n' "$t" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$result"
done
exit $failed
