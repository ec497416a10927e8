#!/usr/bin/env bash
# Kills the game with SIGKILL at random moments of `--autoplay full` and
# checks after each kill that what it left on disk reads back whole:
#   tools/crash_test.sh [KILLS] [SEED] [cumulative]   (default 200 kills, seed 1)
# One run of the plan to its end first measures how long it takes (T); each
# kill then starts the plan on a fresh data directory and kills it after a
# random time within T, so kills land in every phase of both play-throughs
# (launch, sound button, refill, pours, saved pictures). After each kill
# `slush --check-data` checks the store ("Data2" ten entries within 0..99,
# the other keys valid, read back through the store itself) and every PNG
# under the data directory. A failed kill keeps its data directory under
# $CRASH_OUT (default /tmp/slush-crash). Exit status: 0 when every kill left
# consistent data, 1 otherwise (2 when the game cannot be started).
#
# "cumulative": one data directory is kept across all kills (as a phone
# keeps it), so lost progress shows, not only torn files. After each kill,
# besides the checks above: no key of the store is lost, the store file is
# the last save the killed run completed or one it began after that (the
# game's --verbose lines "prefs: saving/saved ... cksum=N" name each save by
# the POSIX cksum of its bytes), the start counter rose by 0 or 1, and no
# saved picture disappeared.
set -uo pipefail
cd "$(dirname "$0")/.."
kills=${1:-200}
seed=${2:-1}
mode=${3:-fresh}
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

# When kill I lands: seconds into the run, from the seed, within the span.
kill_at() { awk -v s="$seed" -v i="$1" -v span="$span" 'BEGIN { srand(s * 100003 + i); printf "%.3f", 0.02 + rand() * (0.95 * span - 0.02) }'; }

# The store's keys, one per line; its start counter (0 when absent).
# "PlayThrough" (the cup in progress) and its PlayThrough/ pictures come and
# go with each play-through by design: they are not kept progress.
store_keys() { [ -f "$1/prefs.json" ] && grep -o '^  "[^"]*":' "$1/prefs.json" | grep -v '^  "PlayThrough":' | sort; }
store_starts() { local n; n=$(grep -o '"appStartedNumber": [0-9]*' "$1/prefs.json" 2>/dev/null | grep -o '[0-9]*$'); echo "${n:-0}"; }
file_sum() { [ -f "$1" ] && cksum < "$1" | cut -d' ' -f1; }
pictures() { (cd "$1" && find . -path ./PlayThrough -prune -o -name '*.png' ! -name '*.tmp*' -print | sort); }

if [ "$mode" = cumulative ]; then
  dir="$out/cumulative"
  mkdir -p "$dir"
  bad=0
  for i in $(seq 1 "$kills"); do
    at=$(kill_at "$i")
    keys0=$(store_keys "$dir"); starts0=$(store_starts "$dir"); sum0=$(file_sum "$dir/prefs.json"); pics0=$(pictures "$dir")
    log="$out/cumulative-$i.log"
    "${emu[@]}" "$bin" "${run[@]}" --verbose --data-dir "$dir" > "$log" 2>&1 &
    pid=$!
    sleep "$at"
    if kill -KILL "$pid" 2>/dev/null; then how="killed at ${at} s"; else how="ended before ${at} s"; fi
    wait "$pid" 2>/dev/null
    problems=()
    "${emu[@]}" "$bin" --check-data "$dir" > "$out/cumulative.check" 2>&1 || problems+=("$(grep -v '^data:' "$out/cumulative.check" | head -n3)")
    keys1=$(store_keys "$dir")
    lost=$(comm -23 <(printf '%s\n' "$keys0" | sed '/^$/d') <(printf '%s\n' "$keys1" | sed '/^$/d'))
    [ -z "$lost" ] || problems+=("keys lost: $(echo $lost)")
    starts1=$(store_starts "$dir")
    if [ "$starts1" -ne "$starts0" ] && [ "$starts1" -ne $((starts0 + 1)) ]; then
      problems+=("start counter went from $starts0 to $starts1")
    fi
    # The saves this run began after its last completed one (or since its
    # start, with none completed, when the file from before is allowed too).
    sum1=$(file_sum "$dir/prefs.json")
    allowed=$(awk '/prefs: saved .* cksum=/ { n = split($0, f, "cksum="); last = f[n]; delete later; k = 0; later[k++] = last; done = 1; next }
                   /prefs: saving .* cksum=/ { n = split($0, f, "cksum="); if (done) later[k++] = f[n]; else early[e++] = f[n]; next }
                   END { if (done) { for (j = 0; j < k; j++) print later[j] } else { for (j = 0; j < e; j++) print early[j]; print "before" } }' "$log")
    if [ -n "$sum1" ] && ! printf '%s\n' "$allowed" | grep -qx "$sum1"; then
      if ! { printf '%s\n' "$allowed" | grep -qx before && [ "$sum1" = "$sum0" ]; }; then
        problems+=("prefs.json (cksum $sum1) is not the last completed save nor a later one")
      fi
    elif [ -z "$sum1" ] && [ -n "$sum0" ]; then
      problems+=("prefs.json disappeared")
    fi
    gone=$(comm -23 <(printf '%s\n' "$pics0" | sed '/^$/d') <(pictures "$dir"))
    [ -z "$gone" ] || problems+=("pictures gone: $(echo $gone)")
    if [ ${#problems[@]} -eq 0 ]; then
      echo "kill $i: $how: kept $(echo "$keys1" | sed '/^$/d' | wc -l) keys, $starts1 starts, $(pictures "$dir" | sed '/^$/d' | wc -l) pictures"
      rm -f "$log"
    else
      bad=$((bad + 1))
      echo "kill $i: $how: LOST PROGRESS (log kept in $log)"
      printf '  %s\n' "${problems[@]}"
      cp -r "$dir" "$out/cumulative-after-$i"
    fi
  done
  echo "crash_test: $kills cumulative kills, $bad with lost progress"
  [ "$bad" -eq 0 ]
  exit
fi

bad=0
for i in $(seq 1 "$kills"); do
  dir="$out/kill-$i"
  at=$(kill_at "$i")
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
