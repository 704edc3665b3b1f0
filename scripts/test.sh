#!/usr/bin/env bash
# Installs what the project needs, builds the development configuration and runs every test,
# the real-window ones under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset dev
cmake --build --preset dev -j"$(nproc)"
ctest --preset dev
