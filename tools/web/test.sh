#!/usr/bin/env bash
# The browser round: builds the page (tools/web.sh --build-only), plays the
# same seeded play-through in the desktop build for reference screenshots and
# saves, then runs tools/web/test.js in headless chromium.
#   tools/web/test.sh                      what CI runs: playthrough, viewports, touch
#                                          (the play-through at 540x960)
#   tools/web/test.sh --view 1080x1920 --only playthrough,throttled
#                                          the frame-rate measurement (plain and 4x CPU throttling)
# The page's shots, the viewport shots, the log and summary.json (fps per
# scene, download size) end up in build-web/test.
set -euo pipefail
cd "$(dirname "$0")/../.."
view=540x960
only=playthrough,viewports,touch
while [ $# -gt 0 ]; do
  case $1 in
    --view) view=$2; shift ;;
    --only) only=$2; shift ;;
    *) echo "usage: tools/web/test.sh [--view WxH] [--only CASE,...]" >&2; exit 2 ;;
  esac
  shift
done
bash tools/web.sh --build-only

# The desktop reference at the same size: the native game from build/
# (tools/test.sh builds it first), else built here.
slush=build/app/slush
if [ ! -x "$slush" ]; then
  cmake --build build-web/native --target slush -- -j"${SLUSH_JOBS:-$(nproc)}" >&2
  slush=build-web/native/app/slush
fi
ref=build-web/test/desktop
rm -rf "$ref" && mkdir -p "$ref"
SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$slush" --headless --fixed-dt 0.0166667 \
  --autoplay playthrough --seed 3 --log-scenes --size "$view" \
  --data-dir "$ref/data" --screenshot-dir "$ref/shots" >"$ref/log.txt" 2>&1 \
  || { tail -20 "$ref/log.txt" >&2; echo "web test: the desktop reference run failed" >&2; exit 1; }

# The tests that must also hold under em++ and libc++ 13, in node.
bash tools/web-unit.sh
node tools/web/page.test.js
node tools/web/test.js --site build-web/site --desktop "$ref" --out build-web/test --view "$view" --only "$only"
