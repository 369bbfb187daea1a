#!/usr/bin/env bash
# Every C++ source in the repository follows .clang-format: clang-format --dry-run --Werror
# names each line that it would change.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh ci
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
echo "format: $(git ls-files '*.cpp' '*.h' | wc -l) files follow .clang-format"
