#!/usr/bin/env bash
# Performance figures of the whole game: runs `--autoplay full --stats`
# headless (every frame drawn by the software renderer, so a frame's CPU time
# includes its drawing) at 540x960, 1080x1920 and 1440x2560, each with the
# fastest kernels this machine runs and with the portable ones alone
# (SLUSH_SIMD=portable, what an ARM phone without a vector table would run),
# and prints per scene the frames, p50, p99 and worst frame CPU time and the
# frames over 34 ms (two 60 Hz frames), then each run's peak RSS and its
# frames over 34 ms after the first drawn frame, and a summary table:
#   tools/bench_game.sh [SEED]            (SLUSH_BIN: the game, default build/app/slush)
#   SLUSH_BENCH_SIZES="1080x1920"         only these sizes
#   SLUSH_BENCH_KERNELS="fastest"         only these (fastest, portable)
# Targets: every scene's p99 (scenes of 100 frames or more) at most 8 ms at
# 540x960 and 1080x1920 and 12 ms at 1440x2560 with the fastest kernels, at
# most 16.7 ms at 1080x1920 with the portable ones; at 540x960 launch under
# 500 ms; peak RSS at most 200 MB (260 MB at 1440x2560); at 1080x1920 no
# frame over 34 ms after the launch frame; assets (fonts included) at most 3 MB. The runs go one after
# another (a shared machine's noise still shows: compare runs made together).
# Exit status 0 when every target is met, 1 when one is missed, 2 when a run
# itself failed.
set -uo pipefail
cd "$(dirname "$0")/.."
seed=${1:-1}
bin=${SLUSH_BIN:-build/app/slush}
sizes=${SLUSH_BENCH_SIZES:-540x960 1080x1920 1440x2560}
kernels=${SLUSH_BENCH_KERNELS:-fastest portable}
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
work=$(mktemp -d /tmp/slush-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
status=0
summary="$work/summary"
: > "$summary"

# The p99 target of a run, or "-" when it has none.
target() {  # SIZE KERNELS
  case "$1/$2" in
    540x960/fastest | 1080x1920/fastest) echo 8 ;;
    1440x2560/fastest) echo 12 ;;
    1080x1920/portable) echo 16.7 ;;
    *) echo - ;;
  esac
}

for size in $sizes; do
  for k in $kernels; do
    log="$work/$size-$k.log"
    rm -rf "$work/data"
    if [ "$k" = portable ]; then simd=portable; else simd=; fi
    echo "== $size, $k kernels: SLUSH_SIMD=$simd $bin --headless --size $size --fixed-dt 0.0166667 --seed $seed --autoplay full --stats"
    SLUSH_SIMD=$simd "$bin" --headless --size "$size" --fixed-dt 0.0166667 --seed "$seed" --data-dir "$work/data" \
      --autoplay full --stats > "$log" 2>&1
    rc=$?
    if [ "$rc" -ne 0 ]; then
      echo "bench_game: the run failed (exit $rc): $(grep -m1 'autoplay: FAILED' "$log" || tail -n1 "$log")"
      echo "bench_game: figures of the part that ran:"
      status=2
    fi
    awk -v size="$size" -v k="$k" -v goal="$(target "$size" "$k")" -v summary="$summary" '
      BEGIN { printf "%-16s %6s %8s %8s %9s %6s\n", "scene", "frames", "p50 ms", "p99 ms", "worst ms", ">34ms" }
      /^stats scene=/ {
        delete v
        for (i = 2; i <= NF; i++) { split($i, kv, "="); v[kv[1]] = kv[2] }
        p99 = v["p99"] + 0; few = v["frames"] < 100
        verdict = few ? "(few frames: p99 is its worst)" : goal == "-" ? "" : (p99 <= goal + 0 ? "ok" : "OVER " goal " ms")
        if (!few && goal != "-" && p99 > goal + 0) miss++
        # A build from before the worst-frame fields prints "-" for them.
        worst = ("max" in v) ? sprintf("%.3f", v["max"]) : "-"; long = ("over34" in v) ? v["over34"] : "-"
        printf "%-16s %6d %8.3f %8.3f %9s %6s  %s\n", v["scene"], v["frames"], v["p50"], p99, worst, long, verdict
        if ("over34" in v) { haveLong = 1; over += v["over34"] }
        if (!first) { first = 1; firstOver = v["over34"] > 0 }  # the launch frame, before anything shows
        if (!few && p99 > worstP99) { worstP99 = p99; worstScene = v["scene"] }
      }
      /^stats launch_to_first_frame=/ { split($2, kv, "="); launch = kv[2] + 0 }
      /^stats peak_rss=/ { split($2, kv, "="); rss = kv[2] / 1024 }
      END {
        after = over - (firstOver ? 1 : 0)
        if (!haveLong) after = "-"
        printf "peak RSS %.1f MB; frames over 34 ms %s (%s after the first frame); launch %.1f ms\n", rss, haveLong ? over : "-", after, launch
        if (size == "540x960" && k == "fastest" && launch >= 500) { print "launch OVER 500 ms"; miss++ }
        # Peak RSS: 200 MB up to 1080x1920, 260 MB at 1440x2560.
        cap = size == "1440x2560" ? 260 : 200
        if (rss > cap) { print "peak RSS OVER " cap " MB"; miss++ }
        # No freeze at phone size: nothing over 34 ms after the launch frame.
        if (size == "1080x1920" && k == "fastest" && after != "-" && after > 0) { print "frames over 34 ms at 1080x1920"; miss++ }
        printf "%-10s %-9s %-16s %8.3f %8.1f %6s\n", size, k, worstScene, worstP99, rss, after >> summary
        exit miss ? 1 : 0
      }' "$log" || { [ "$status" -eq 0 ] && status=1; }
    echo
  done
done

echo "== summary (worst scene p99 of 100 frames or more; frames over 34 ms after the first)"
printf "%-10s %-9s %-16s %8s %8s %6s\n" size kernels "worst scene" "p99 ms" "RSS MB" ">34ms"
cat "$summary"
assets=$(du -sb assets | cut -f1)
awk -v a="$assets" 'BEGIN { mb = a / 1048576; printf "assets and fonts %.2f MB (target 3): %s\n", mb, mb <= 3 ? "ok" : "OVER"; exit mb <= 3 ? 0 : 1 }' ||
  { [ "$status" -eq 0 ] && status=1; }
exit "$status"
