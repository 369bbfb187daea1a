#!/usr/bin/env bash
# The fuzz targets (fuzz/), built by clang with libFuzzer, ASan and UBSan into build-fuzz/, each
# run for a fixed time from its corpus in fuzz/corpus/<target>/ (new inputs go to
# build-fuzz/corpus/, the committed corpus is only read). A target whose property fails, or
# that crashes or leaks, fails the check; the input is kept in build-fuzz/artifacts/<target>/.
#   scripts/ci-fuzz.sh [SECONDS]   (20 by default)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh ci
here=$PWD
build=build-fuzz
seconds=${1:-20}
targets=(fuzz_editbox fuzz_profile fuzz_taglist fuzz_textencoding fuzz_winnames)

cmake -S . -B "$build" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DMARLUNE_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j8 --target "${targets[@]}"

# The targets' files, on a memory file system when there is one.
scratch=$(mktemp -d "$( [ -d /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}")/marlune-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export MARLUNE_FUZZ_SCRATCH="$scratch"
export LSAN_OPTIONS="suppressions=$here/fuzz/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# The targets run side by side, each on one core, from a fixed seed: a run retraces the same
# inputs as far as its time allows, so a change is judged on what it changed; longer runs with
# other seeds are for a developer (README, "Checks").
pids=()
for t in "${targets[@]}"; do
  name=${t#fuzz_}
  work="$here/$build/corpus/$name"
  artifacts="$here/$build/artifacts/$name"
  rm -rf "$artifacts"
  mkdir -p "$work" "$artifacts"
  "$build/fuzz/$t" -max_total_time="$seconds" -seed=1 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$work" "fuzz/corpus/$name" >"$build/fuzz-$name.log" 2>&1 &
  pids+=($!)
done

failed=()
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  name=${t#fuzz_}
  result="passed"
  if ! wait "${pids[$i]}"; then
    failed+=("$t")
    result="FAILED"
  fi
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz-$name.log" | grep -o '[0-9]*$' || true)
  echo "$t: $result after ${runs:-?} inputs"
done
if [ ${#failed[@]} -gt 0 ]; then
  for t in "${failed[@]}"; do
    name=${t#fuzz_}
    echo "--- $t failed; from its log ($build/fuzz-$name.log), without the stack frames:"
    grep -v -e '^#[0-9]' -e '^    #[0-9]' "$build/fuzz-$name.log" | tail -n 25
  done
  echo "fuzz: failed: ${failed[*]}"
  exit 1
fi
