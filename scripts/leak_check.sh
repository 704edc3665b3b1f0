#!/usr/bin/env bash
# A program a shop leaves running for weeks must give back what each payment takes: runs the
# payment benchmarks for a few payments of each kind (their HTTP exchanges, journal, bill book,
# statistics, receipts and voice) under valgrind, and fails on any block definitely lost.
# Uses the development build that scripts/test.sh made; a minute at most.
#   scripts/leak_check.sh [payments of each kind]   (default 5)
set -euo pipefail
cd "$(dirname "$0")/.."

payments="${1:-5}"
if ! [[ "$payments" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: scripts/leak_check.sh [payments of each kind]" >&2
  exit 2
fi

cmake --build --preset dev -j"$(nproc)" --target wechat_barcode_bench alipay_payment_bench
status=0
for bench in wechat_barcode_bench alipay_payment_bench; do
  echo "== $bench, $payments payments of each kind, under valgrind"
  # Only definite leaks fail: libraries keep what they set up once until the process ends.
  if ! valgrind --quiet --leak-check=full --show-leak-kinds=definite \
    --errors-for-leak-kinds=definite --error-exitcode=3 \
    "build/dev/bench/$bench" "$payments" >/dev/null; then
    echo "$bench: memory definitely lost (above)" >&2
    status=1
  fi
done
exit "$status"
