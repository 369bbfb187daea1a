#!/usr/bin/env bash
# The whole suite, end-to-end tests included, built with AddressSanitizer (leak checking on)
# and UndefinedBehaviorSanitizer into build-asan/. Any report fails it: an undefined-behaviour
# report ends the program, and every report is also written to build-asan/sanitizer-logs/,
# which must stay empty (this catches programs whose exit status no test looks at).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh ci
here=$PWD
build=build-asan

cmake -S . -B "$build" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DMARLUNE_SANITIZE=ON >/dev/null
cmake --build "$build" -j8

logs="$here/$build/sanitizer-logs"
rm -rf "$logs"
mkdir -p "$logs"
export ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1:fast_unwind_on_malloc=0:log_path=$logs/report"
export LSAN_OPTIONS="suppressions=$here/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$logs/report"

status=0
(cd "$build" && bash "$here/scripts/with-xvfb.sh" ctest --output-on-failure -j8) || status=1

if compgen -G "$logs/*" >/dev/null; then
  echo "Sanitizer reports:"
  for f in "$logs"/*; do
    echo "--- $f"
    cat "$f"
  done
  status=1
fi
exit "$status"
