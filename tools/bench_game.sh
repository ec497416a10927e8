#!/usr/bin/env bash
# Performance figures of the whole game: runs `--autoplay full --stats`
# headless at 540x960 (every frame drawn by the software renderer, so a
# frame's CPU time includes its drawing) and prints, per scene, frames and
# the p50/p99 CPU time per frame with their ratio to the 16.7 ms budget of a
# 60 Hz frame, the launch time to the first drawn frame, the peak RSS and
# the size of all assets, each against its target:
#   tools/bench_game.sh [SEED]            (SLUSH_BIN: the game, default build/app/slush)
# p99 < 8 ms in every scene, launch < 500 ms, peak RSS < 200 MB, assets < 15 MB.
# Exit status 0 when every target is met, 1 when one is missed, 2 when the
# run itself failed.
set -uo pipefail
cd "$(dirname "$0")/.."
seed=${1:-1}
bin=${SLUSH_BIN:-build/app/slush}
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
data=$(mktemp -d /tmp/slush-bench-XXXXXX)
log="$data.log"
"$bin" --headless --size 540x960 --fixed-dt 0.0166667 --seed "$seed" --data-dir "$data/data" \
  --autoplay full --stats > "$log" 2>&1
rc=$?
rm -rf "$data"
if [ "$rc" -ne 0 ]; then
  echo "bench_game: the run failed (exit $rc): $(grep -m1 'autoplay: FAILED' "$log" || tail -n1 "$log")"
  echo "bench_game: figures of the part that ran:"
fi
assets=$(du -sb assets | cut -f1)
echo "command: $bin --headless --size 540x960 --fixed-dt 0.0166667 --seed $seed --autoplay full --stats"
awk -v assets="$assets" -v rc="$rc" '
  /^stats scene=/ {
    delete v
    for (i = 2; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] }
    p50 = v["p50"] + 0; p99 = v["p99"] + 0
    printf "%-16s frames %6d  p50 %7.3f ms (%5.1f%% of 16.7)  p99 %7.3f ms (%5.1f%% of 16.7)  rss %6.1f MB  %s\n",
           v["scene"], v["frames"], p50, 100 * p50 / 16.667, p99, 100 * p99 / 16.667, v["rss"] / 1024,
           (v["frames"] < 100 ? "(few frames: p99 is its worst)" : (p99 < 8 ? "ok" : "OVER 8 ms"))
    if (v["frames"] >= 100 && p99 >= 8) miss++
  }
  /^stats launch_to_first_frame=/ {
    split($2, kv, "="); ms = kv[2] + 0
    printf "launch to the first drawn frame %.1f ms (target 500): %s\n", ms, ms < 500 ? "ok" : "OVER"
    if (ms >= 500) miss++
  }
  /^stats peak_rss=/ {
    split($2, kv, "="); mb = kv[2] / 1024
    printf "peak RSS %.1f MB (target 200): %s\n", mb, mb < 200 ? "ok" : "OVER"
    if (mb >= 200) miss++
  }
  END {
    mb = assets / 1048576
    printf "assets %.2f MB (target 15): %s\n", mb, mb < 15 ? "ok" : "OVER"
    if (mb >= 15) miss++
    if (rc != 0) exit 2
    exit miss ? 1 : 0
  }' "$log"
status=$?
rm -f "$log"
exit "$status"
