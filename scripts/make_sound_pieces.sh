#!/usr/bin/env bash
# Records the voice pieces the cashier window speaks amounts with: one WAV per piece under
# sound/feman/ (or the folder given as the first argument), spoken by espeak-ng's Mandarin voice
# with a female variant, trimmed of leading and trailing silence, normalised, 22050 Hz mono 16-bit.
#
# The announcement starts the next piece a fixed time after the one before; a piece that runs
# longer is cut off by the next. Each piece is therefore spoken as slowly as it can be while it
# still ends a little before its slot is over, and the script fails when one cannot be made to fit.
#
# Needs espeak-ng and sox (scripts/install-deps.sh). The output is the same on every run with the
# same espeak-ng and sox versions: no dither, no time stamps in the files.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
out="${1:-$here/../sound/feman}"
voice="${CORVANTA_SOUND_VOICE:-cmn+f2}"
rate=22050

# Ends the piece this long before the next one starts, so that no syllable is cut off.
margin_ms=60
# Slowest and fastest speech tried, in words per minute.
slowest=190
fastest=380
step=15

for tool in espeak-ng sox soxi; do
  command -v "$tool" >/dev/null || { echo "make_sound_pieces: $tool is missing" >&2; exit 1; }
done

# piece name | text spoken | time until the next piece starts (ms). Digits are spoken at 500 ms
# in the whole part and 800 ms in the fraction: they must fit the shorter. The closing words end
# the announcement; they are held to a second so that they never trail behind a new one.
pieces=(
  "0|零|500" "1|一|500" "2|二|500" "3|三|500" "4|四|500"
  "5|五|500" "6|六|500" "7|七|500" "8|八|500" "9|九|500"
  "十|十|500" "百|百|500" "千|千|500" "万|万|500" "亿|亿|500"
  "点|点|500"
  "元|元|1000" "元整|元整|1000"
  "微信收费|微信收费|1000"
  "支付宝收费|支付宝收费|1200"
  "收费成功|收费成功|800"
  "微信成功退款|微信成功退款|1500"
  "支付宝成功退款|支付宝成功退款|2000"
)

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

duration_ms() {
  # soxi -D prints seconds with a fraction; round up to whole milliseconds.
  soxi -D "$1" | awk '{ ms = $1 * 1000; printf "%d\n", (ms == int(ms)) ? ms : int(ms) + 1 }'
}

record() {  # text speed output
  espeak-ng -v "$voice" -s "$2" -w "$work/raw.wav" "$1"
  # silence at both ends (the reverse trick trims the tail), then peak at -1 dBFS, one channel,
  # the common rate, 16 bits without dither so that runs are repeatable.
  sox -D "$work/raw.wav" -b 16 -e signed-integer "$3" \
    silence 1 0.01 0.5% reverse silence 1 0.01 0.5% reverse \
    norm -1 channels 1 rate "$rate"
}

failed=0
for entry in "${pieces[@]}"; do
  IFS='|' read -r name text pause <<<"$entry"
  target="$out/$name.wav"
  limit=$((pause - margin_ms))
  made=""
  for ((speed = slowest; speed <= fastest; speed += step)); do
    record "$text" "$speed" "$work/piece.wav"
    length="$(duration_ms "$work/piece.wav")"
    if ((length <= limit)); then
      mv "$work/piece.wav" "$target"
      made="$speed"
      break
    fi
  done
  if [ -z "$made" ]; then
    echo "make_sound_pieces: $name is ${length} ms even at $fastest wpm; its slot is $pause ms" >&2
    failed=1
    continue
  fi
  printf '%-8s %5s ms of %5s ms  (%s wpm)\n' "$name" "$(duration_ms "$target")" "$pause" "$made"
done

# Check what landed on disk, not what the loop meant to write.
for entry in "${pieces[@]}"; do
  IFS='|' read -r name _ pause <<<"$entry"
  target="$out/$name.wav"
  [ -f "$target" ] || { echo "make_sound_pieces: $target was not written" >&2; failed=1; continue; }
  length="$(duration_ms "$target")"
  if ((length > pause)); then
    echo "make_sound_pieces: $name lasts $length ms, longer than its $pause ms" >&2
    failed=1
  fi
  if [ "$(soxi -r "$target")" != "$rate" ] || [ "$(soxi -c "$target")" != 1 ] ||
     [ "$(soxi -b "$target")" != 16 ]; then
    echo "make_sound_pieces: $name is not $rate Hz mono 16-bit" >&2
    failed=1
  fi
done
exit "$failed"
