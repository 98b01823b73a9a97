#!/usr/bin/env bash
# Builds every fuzz target with clang, AddressSanitizer and UndefinedBehaviorSanitizer into
# build-fuzz/, and runs each for a short, bounded time on its kept corpus (fuzz/NAME/corpus).
# The kept corpus is only read; new inputs go to build-fuzz/fuzz-work/NAME/ and anything that
# crashes to build-fuzz/fuzz-artifacts/. Exits non-zero on any crash, leak, timeout or
# sanitizer report, or when a target cannot be built.
# Usage: scripts/fuzz-smoke.sh [SECONDS]      (per target; default 30, or $FUZZ_SECONDS)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-${FUZZ_SECONDS:-30}}
case "$seconds" in
  '' | *[!0-9]*) echo "usage: $0 [SECONDS]  (a whole number of seconds per target)" >&2; exit 2 ;;
esac

scripts/setup.sh fuzz
for tool in clang clang++; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "fuzz-smoke: $tool is missing; install it with: apt-get install clang libclang-rt-dev" >&2
    exit 1
  fi
done

# The targets: each folder fuzz/NAME/ with a CMakeLists.txt, and the executables it defines.
targets=()
dirs=()
for dir in fuzz/*/; do
  dir=${dir%/}
  [ -f "$dir/CMakeLists.txt" ] || continue
  for target in $(sed -n 's/^[[:space:]]*add_executable([[:space:]]*\([A-Za-z0-9_]*\).*/\1/p' "$dir/CMakeLists.txt"); do
    targets+=("$target")
    dirs+=("$dir")
  done
done
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz-smoke: no fuzz targets under fuzz/" >&2
  exit 1
fi

build=build-fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAMBERLUNE_FUZZ=ON -DTAMBERLUNE_SANITIZE=ON -DTAMBERLUNE_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

# A settings file and a single-copy folder of their own, and no desktop to reach.
scratch=$(mktemp -d /tmp/tamberlune-fuzz-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
mkdir -m 0700 "$scratch/run"
export TAMBERLUNE_REGISTRY="$scratch/registry" XDG_RUNTIME_DIR="$scratch/run"
unset DISPLAY WAYLAND_DISPLAY
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

failed=()
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  corpus=${dirs[$i]}/corpus
  exe=$(find "$build/fuzz" -type f -name "$target" -perm -u+x | head -n 1)
  if [ -z "$exe" ]; then
    echo "fuzz-smoke: $target was not built" >&2
    failed+=("$target (not built)")
    continue
  fi
  work="$build/fuzz-work/$target"
  artifacts="$build/fuzz-artifacts"
  log="$build/fuzz-logs/$target.log"
  mkdir -p "$work" "$artifacts" "$(dirname "$log")"
  [ -d "$corpus" ] || corpus=
  echo "fuzz-smoke: $target for ${seconds}s${corpus:+ on $corpus}"
  status=0
  "$exe" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts/$target-" "$work" ${corpus:+"$corpus"} >"$log" 2>&1 || status=$?
  # A sanitizer report fails the run even if the target's exit status did not say so.
  if [ "$status" -ne 0 ] || grep -Eq 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|SUMMARY: UndefinedBehaviorSanitizer' "$log"; then
    echo "fuzz-smoke: $target FAILED (exit status $status); the end of $log:" >&2
    tail -n 40 "$log" >&2
    failed+=("$target")
  else
    grep -E '^stat::number_of_executed_units|^Done [0-9]+ runs' "$log" | tail -n 1 | sed "s/^/fuzz-smoke: $target: /"
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz-smoke: failed: ${failed[*]}" >&2
  exit 1
fi
echo "fuzz-smoke: all ${#targets[@]} fuzz targets ran clean for ${seconds}s each"
