#!/usr/bin/env bash
# Builds the fuzz targets (the "fuzz" preset: clang, libFuzzer, address and undefined-behaviour
# checks) and runs each for the given number of seconds, 60 by default. Fails when any target finds
# an input that crashes it or breaks the property it checks; the input is kept under
# build/fuzz/crashes/ and its Base64 is in the log printed here.
#   scripts/fuzz.sh [seconds per target]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: scripts/fuzz.sh [seconds per target]" >&2
  exit 2
fi

bash scripts/install-deps.sh
cmake --preset fuzz
cmake --build --preset fuzz -j"$(nproc)"

# What the fuzzers learn goes to scratch, in memory where there is a tmpfs (the INI target writes
# and syncs a file on every run); the seeds in the source tree are only read.
scratch=/dev/shm
[ -d "$scratch" ] && [ -w "$scratch" ] || scratch="${TMPDIR:-/tmp}"
work="$(mktemp -d "$scratch/corvanta-fuzz-XXXXXX")"
trap 'rm -rf "$work"' EXIT
export TMPDIR="$work"
crashes="$PWD/build/fuzz/crashes"
mkdir -p "$crashes"
symbolizer=/usr/lib/llvm-14/bin/llvm-symbolizer
if [ -x "$symbolizer" ]; then
  export ASAN_SYMBOLIZER_PATH="$symbolizer" UBSAN_SYMBOLIZER_PATH="$symbolizer"
fi

passed=0
failed=()
for source in fuzz/*_fuzz.cpp; do
  name="$(basename "$source" _fuzz.cpp)"
  corpus="$work/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "fuzz/seeds/$name" ] && seeds=("fuzz/seeds/$name")
  log="$work/$name.log"
  # -timeout: no input of a few kilobytes takes seconds; one that does is a fault of its own.
  if "build/fuzz/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
       -artifact_prefix="$crashes/$name-" "$corpus" "${seeds[@]}" >"$log" 2>&1; then
    passed=$((passed + 1))
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")"
    echo "fuzz_$name: ${runs:-?} inputs in $seconds s, no fault"
  else
    failed+=("$name")
    echo "fuzz_$name: FAULT"
    grep -v -E '^#[0-9]+|^\s+NEW_FUNC' "$log" | tail -n 80
  fi
done

echo "fuzz: $passed passed, ${#failed[@]} failed"
[ "${#failed[@]}" -eq 0 ]
