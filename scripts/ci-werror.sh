#!/usr/bin/env bash
# Everything, tests and benchmarks included, builds without a warning
# (-Wall -Wextra -Wshadow, as errors) into build-werror/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh ci
cmake -S . -B build-werror -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMARLUNE_WERROR=ON >/dev/null
# The benchmarks are left out of `all`; `benchmarks` names every one of them.
cmake --build build-werror -j8 --target all benchmarks
