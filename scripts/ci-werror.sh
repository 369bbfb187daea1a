#!/usr/bin/env bash
# Everything, tests and benchmarks included, builds without a warning
# (-Wall -Wextra -Wshadow, as errors) into build-werror/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh ci
cmake -S . -B build-werror -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMARLUNE_WERROR=ON >/dev/null
cmake --build build-werror -j8
cmake --build build-werror -j8 --target bench_document bench_rightclick bench_tags
