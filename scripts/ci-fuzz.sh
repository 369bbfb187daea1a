#!/usr/bin/env bash
# The fuzz targets (fuzz/), built by clang with libFuzzer, ASan and UBSan into build-fuzz/, each
# run for a fixed time from its corpus in fuzz/corpus/<target>/ (new inputs go to
# build-fuzz/corpus/, the committed corpus is only read). A target whose property fails, or
# that crashes, leaks or hangs, fails the check, which names the target and the reason; the
# input is kept in build-fuzz/artifacts/<target>/.
#   scripts/ci-fuzz.sh [SECONDS]          (20 by default, from a fixed seed: CI's check)
#   scripts/ci-fuzz.sh --long [SECONDS]   (600 by default, from a new seed each run: for a
#                                          developer, before a large change to the edit box)
set -euo pipefail
cd "$(dirname "$0")/.."
long=0
if [ "${1:-}" = --long ]; then
  long=1
  shift
fi
case "${1:-}" in
'' | *[!0-9]*) [ -z "${1:-}" ] || { echo "usage: $0 [--long] [SECONDS]" >&2; exit 2; } ;;
esac
bash scripts/deps.sh ci
here=$PWD
build=build-fuzz
if [ "$long" -eq 1 ]; then
  seconds=${1:-600}
  seed=0 # libFuzzer picks one and writes it at the top of each target's log
else
  seconds=${1:-20}
  seed=1
fi
# One input taking this long is a hang. Work done once per run happens before the first input
# (LLVMFuzzerInitialize), so this only has to leave room for a machine busy with other work.
timeout=300
targets=(fuzz_editbox fuzz_journal fuzz_livetext fuzz_profile fuzz_taglist fuzz_textencoding
  fuzz_textsearch fuzz_winnames)

cmake -S . -B "$build" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DMARLUNE_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j8 --target "${targets[@]}"

# The targets' files, on a memory file system when there is one.
scratch=$(mktemp -d "$( [ -d /dev/shm ] && echo /dev/shm || echo "${TMPDIR:-/tmp}")/marlune-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export MARLUNE_FUZZ_SCRATCH="$scratch"
export LSAN_OPTIONS="suppressions=$here/fuzz/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# The targets run side by side, each on one core. CI's run starts from a fixed seed: it retraces
# the same inputs as far as its time allows, so a change is judged on what it changed. A long
# run takes a new seed each time, to reach inputs that the fixed one never does.
pids=()
for t in "${targets[@]}"; do
  name=${t#fuzz_}
  work="$here/$build/corpus/$name"
  artifacts="$here/$build/artifacts/$name"
  rm -rf "$artifacts"
  mkdir -p "$work" "$artifacts"
  "$build/fuzz/$t" -max_total_time="$seconds" -seed="$seed" -timeout="$timeout" -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$work" "fuzz/corpus/$name" >"$build/fuzz-$name.log" 2>&1 &
  pids+=($!)
done

# Why a target's run ended in failure, from libFuzzer's and the sanitizers' words in its log.
reason() {
  local log=$1
  if grep -q 'property does not hold' "$log"; then
    echo "a property does not hold: $(grep -m1 -o 'property does not hold: .*' "$log" | cut -d: -f2- | sed 's/^ //')"
  elif grep -q 'ERROR: libFuzzer: timeout' "$log"; then
    echo "one input ran longer than $timeout s (a hang)"
  elif grep -q 'ERROR: libFuzzer: out-of-memory' "$log"; then
    echo "it used more than 2048 MB of memory"
  elif grep -q 'ERROR: LeakSanitizer' "$log"; then
    echo "memory leaked"
  elif grep -q 'ERROR: AddressSanitizer' "$log"; then
    echo "AddressSanitizer: $(grep -m1 -o 'ERROR: AddressSanitizer: [a-z-]*' "$log" | cut -d' ' -f3)"
  elif grep -q 'runtime error:' "$log"; then
    echo "undefined behaviour: $(grep -m1 -o 'runtime error: .*' "$log" | cut -d: -f2- | sed 's/^ //')"
  elif grep -q 'ERROR: libFuzzer: deadly signal' "$log"; then
    echo "it crashed (deadly signal)"
  else
    echo "it ended with an error before it ran (see its log)"
  fi
}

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
  used=$(grep -m1 -o 'Seed: [0-9]*' "$build/fuzz-$name.log" | grep -o '[0-9]*$' || true)
  echo "$t: $result after ${runs:-?} inputs (seed ${used:-?})"
done
if [ ${#failed[@]} -gt 0 ]; then
  for t in "${failed[@]}"; do
    name=${t#fuzz_}
    echo "--- $t failed; from its log ($build/fuzz-$name.log), without the stack frames:"
    grep -v -e '^#[0-9]' -e '^    #[0-9]' "$build/fuzz-$name.log" | tail -n 25
  done
  for t in "${failed[@]}"; do
    name=${t#fuzz_}
    artifact=$(find "$build/artifacts/$name" -type f 2>/dev/null | head -n1)
    echo "fuzz: $t failed: $(reason "$build/fuzz-$name.log")${artifact:+; input kept in $artifact}"
  done
  exit 1
fi
