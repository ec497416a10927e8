#!/usr/bin/env bash
# Kills the game with SIGKILL at random moments of `--autoplay full` and
# checks after each kill that what it left on disk reads back whole:
#   tools/crash_test.sh [KILLS] [SEED]        (default 200 kills, seed 1)
# One run of the plan to its end first measures how long it takes (T); each
# kill then starts the plan on a fresh data directory and kills it after a
# random time within T, so kills land in every phase of both play-throughs
# (launch, sound button, refill, pours, saved pictures). After each kill
# `slush --check-data` checks the store ("Data2" ten entries within 0..99,
# the other keys valid, read back through the store itself) and every PNG
# under the data directory. A failed kill keeps its data directory under
# $CRASH_OUT (default /tmp/slush-crash). Exit status: 0 when every kill left
# consistent data, 1 otherwise (2 when the game cannot be started).
set -uo pipefail
cd "$(dirname "$0")/.."
kills=${1:-200}
seed=${2:-1}
bin=${SLUSH_BIN:-build/app/slush}
# A cross build's binary runs through its emulator: SLUSH_EMULATOR (e.g.
# "qemu-aarch64 -L /sysroot"), split into words.
read -r -a emu <<<"${SLUSH_EMULATOR:-}"
out=${CRASH_OUT:-/tmp/slush-crash}
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
run=(--headless --fixed-dt 0.0166667 --seed "$seed" --autoplay full)

if [ ! -x "$bin" ]; then
  echo "crash_test: no game binary at $bin (set SLUSH_BIN)" >&2
  exit 2
fi
rm -rf "$out"
mkdir -p "$out"

now() { date +%s.%N; }

# The length of one whole run: the shortest of three (the first pays for a
# cold start), so that kills rarely come after the run has ended.
span=
for m in 1 2 3; do
  rm -rf "$out/measure"
  t0=$(now)
  "${emu[@]}" "$bin" "${run[@]}" --data-dir "$out/measure" > "$out/measure.log" 2>&1
  rc=$?
  span=$(awk -v a="$t0" -v b="$(now)" -v s="$span" 'BEGIN { d = b - a; if (s != "" && s < d) d = s; printf "%.3f", d }')
done
if [ "$rc" -ne 0 ]; then
  echo "crash_test: note: the full plan itself ended with exit $rc after ${span} s ($(grep -m1 'autoplay: FAILED' "$out/measure.log" || tail -n1 "$out/measure.log")); kills still land within that time"
fi
if ! "${emu[@]}" "$bin" --check-data "$out/measure" > "$out/measure.check" 2>&1; then
  echo "crash_test: the data of the uninterrupted run is already inconsistent:"
  cat "$out/measure.check"
  exit 1
fi
rm -rf "$out/measure"
echo "crash_test: one run takes ${span} s; $kills kills at random moments within it"

bad=0
for i in $(seq 1 "$kills"); do
  dir="$out/kill-$i"
  at=$(awk -v s="$seed" -v i="$i" -v span="$span" 'BEGIN { srand(s * 100003 + i); printf "%.3f", 0.02 + rand() * (0.95 * span - 0.02) }')
  "${emu[@]}" "$bin" "${run[@]}" --data-dir "$dir" > "$dir.log" 2>&1 &
  pid=$!
  sleep "$at"
  if kill -KILL "$pid" 2>/dev/null; then how="killed at ${at} s"; else how="ended before ${at} s"; fi
  wait "$pid" 2>/dev/null
  if "${emu[@]}" "$bin" --check-data "$dir" > "$dir.check" 2>&1; then
    echo "kill $i: $how: $(tail -n1 "$dir.check")"
    rm -rf "$dir" "$dir.log" "$dir.check"
  else
    bad=$((bad + 1))
    echo "kill $i: $how: INCONSISTENT (kept in $dir)"
    sed 's/^/  /' "$dir.check"
  fi
done
echo "crash_test: $kills kills, $bad inconsistent"
[ "$bad" -eq 0 ]
