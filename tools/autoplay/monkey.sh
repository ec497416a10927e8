#!/usr/bin/env bash
# Runs the monkey over many seeds: monkey.sh [TOTAL_EVENTS] [EVENTS_PER_RUN] [FIRST_SEED]
# (default 100000 events in runs of 2000 from seed 1). Each run is headless
# with a fixed frame time and a fresh data directory. A run that fails keeps
# its log and screenshot under $MONKEY_OUT (default /tmp/slush-monkey) and the
# script ends with the number of failed runs as its status (0: all passed).
# Runs are --verbose, so a kept log lists every event the monkey made.
set -uo pipefail
cd "$(dirname "$0")/../.."
total=${1:-100000}
per=${2:-2000}
seed=${3:-1}
bin=${SLUSH_BIN:-build/app/slush}
# A cross build's binary runs through its emulator: SLUSH_EMULATOR (e.g.
# "qemu-aarch64 -L /sysroot"), split into words.
read -r -a emu <<<"${SLUSH_EMULATOR:-}"
out=${MONKEY_OUT:-/tmp/slush-monkey}
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
mkdir -p "$out"
failed=0
made=0
while [ "$made" -lt "$total" ]; do
  run="$out/seed-$seed"
  rm -rf "$run"
  mkdir -p "$run/shots"
  "${emu[@]}" "$bin" --headless --fixed-dt 0.0166667 --autoplay monkey --events "$per" --seed "$seed" --verbose \
    --data-dir "$run/data" --screenshot-dir "$run/shots" --log-scenes > "$run/log.txt" 2>&1
  rc=$?
  if [ "$rc" -ne 0 ]; then
    failed=$((failed + 1))
    echo "seed $seed: exit $rc: $(grep -m1 'autoplay: FAILED' "$run/log.txt" || tail -n1 "$run/log.txt")"
  else
    rm -rf "$run"
  fi
  made=$((made + per))
  seed=$((seed + 1))
done
echo "monkey: $made events, $failed failed runs"
exit "$failed"
