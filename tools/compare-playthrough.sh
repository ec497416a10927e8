#!/usr/bin/env bash
# Checks that two runs of the same play-through (same seed, --fixed-dt) on two
# builds ended alike: compare-playthrough.sh REF_DIR OTHER_DIR, each holding
# the run's log.txt (--log-scenes), data/prefs.json and shots/*.png.
#   - the same scene log (names and times: the same frames in the same order);
#   - the same "Data2" (the containers' levels) in prefs.json;
#   - the same screenshots, each within TOL/255 per channel (the largest
#     difference of any one channel of any pixel, ImageMagick's PAE).
# SLUSH_SHOT_TOLERANCE=TOL, default 12. Our own code computes the same
# floats on x86 and arm64 (-ffp-contract=off), and its x86 SIMD kernels and
# portable paths differ by at most 1/255; what is left is SDL2's own alpha
# blitter, which Debian builds with other SIMD paths per processor (SSE or
# NEON) that round one blend up to 2/255 apart. Blends stack up in a scene
# (backdrop, panel, sprite, shadow, fade): up to 8/255 seen on a whole
# play-through. An object drawn one pixel off, another colour or a scene in
# another state shows as far more at its edges.
# Prints one line per scene with its largest difference. Exit 0 when alike.
set -euo pipefail
ref=$1
other=$2
tol=${SLUSH_SHOT_TOLERANCE:-12}
fail=0

scenes() { grep '^scene ' "$1/log.txt" || true; }
if ! diff <(scenes "$ref") <(scenes "$other") >/dev/null; then
  echo "compare: the scene logs differ ($ref, $other):"
  diff <(scenes "$ref") <(scenes "$other") | sed 's/^/  /' || true
  fail=1
fi
[ -n "$(scenes "$ref")" ] || { echo "compare: no scene lines in $ref/log.txt"; fail=1; }

data2() { grep -o '"Data2": *"[^"]*"' "$1/data/prefs.json" 2>/dev/null || echo "(no Data2 in $1/data/prefs.json)"; }
if [ "$(data2 "$ref")" != "$(data2 "$other")" ]; then
  echo "compare: Data2 differs: $(data2 "$ref") against $(data2 "$other")"
  fail=1
fi

mapfile -t shots < <(cd "$ref/shots" && ls ./*.png 2>/dev/null | sed 's|^\./||')
mapfile -t theirs < <(cd "$other/shots" && ls ./*.png 2>/dev/null | sed 's|^\./||')
if [ "${shots[*]}" != "${theirs[*]}" ]; then
  echo "compare: other screenshots: ${shots[*]} against ${theirs[*]}"
  fail=1
fi
[ "${#shots[@]}" -gt 0 ] || { echo "compare: no screenshots in $ref/shots"; fail=1; }
worst=0
for s in "${shots[@]}"; do
  [ -f "$other/shots/$s" ] || continue
  # PAE prints "ABSOLUTE (NORMALISED)" on stderr; exit 1 only means "differ".
  m=$(compare -metric PAE "$ref/shots/$s" "$other/shots/$s" null: 2>&1 || true)
  d=$(awk -v m="$m" 'BEGIN { if (match(m, /\(([0-9.e+-]+)\)/)) printf "%d", substr(m, RSTART + 1, RLENGTH - 2) * 255 + 0.5; else print "x" }')
  if [ "$d" = x ]; then
    echo "compare: $s: cannot compare: $m"
    fail=1
    continue
  fi
  verdict=ok
  if [ "$d" -gt "$tol" ]; then
    verdict="OVER $tol/255"
    fail=1
  fi
  [ "$d" -gt "$worst" ] && worst=$d
  printf 'compare: %-28s max %d/255 %s\n' "$s" "$d" "$verdict"
done
if [ "$fail" -ne 0 ]; then
  echo "compare: $ref and $other did not end alike"
  exit 1
fi
echo "compare: same scene log, same Data2 ($(data2 "$ref")), ${#shots[@]} screenshots within $tol/255 (largest $worst/255)"
