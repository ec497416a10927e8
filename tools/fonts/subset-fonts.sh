#!/usr/bin/env bash
# Cuts the two fonts every build ships down to the characters the game can
# draw: every character of the language tables and of the sources that
# compose text themselves, plus printable ASCII (digits, names).
#   subset-fonts.sh OUT_DIR CJK_FONT LATIN_FONT TEXT_FILE...
# Writes OUT_DIR/DroidSansFallbackFull.ttf and OUT_DIR/DejaVuSans.ttf (the names
# the text backend looks for under assets/fonts), each renamed into place
# whole. The same inputs give the same bytes (no time stamps).
set -euo pipefail
out=$1 cjk=$2 latin=$3
shift 3
mkdir -p "$out"
chars=$(mktemp)
trap 'rm -f "$chars"' EXIT
cat "$@" >"$chars"
# The Latin face also keeps Latin-1 and general punctuation: text outside the
# tables (a player's name, a number format) stays readable. The legacy kern
# table stays: SDL_ttf kerns from it, so the cut draws as the whole font does.
common=(--layout-features='*' --notdef-outline --name-IDs='*' --name-languages='*' --legacy-kern)
pyftsubset "$cjk" --text-file="$chars" --unicodes=U+0020-007E "${common[@]}" \
  --output-file="$out/DroidSansFallbackFull.ttf.tmp$$"
pyftsubset "$latin" --text-file="$chars" --unicodes=U+0020-007E,U+00A0-00FF,U+2000-206F "${common[@]}" \
  --output-file="$out/DejaVuSans.ttf.tmp$$"
mv "$out/DroidSansFallbackFull.ttf.tmp$$" "$out/DroidSansFallbackFull.ttf"
mv "$out/DejaVuSans.ttf.tmp$$" "$out/DejaVuSans.ttf"
echo "fonts: $(wc -c <"$out/DroidSansFallbackFull.ttf") B CJK, $(wc -c <"$out/DejaVuSans.ttf") B Latin for $(wc -m <"$chars") characters of text"
