#!/usr/bin/env bash
# Runs the test suite.
# usage: scripts/test.sh [MODE...]
#   native    release build for this machine, every test
#   aarch64   release build for 64-bit Arm Linux, every test under qemu-aarch64
#   armhf     release build for 32-bit Arm Linux (hard-float), under qemu-arm
#   i386      release build for 32-bit x86 Linux, under qemu-i386
#   ppc64el   release build for 64-bit little-endian POWER, under qemu-ppc64le
#   s390x     release build for 64-bit IBM Z (big-endian), under qemu-s390x
#   riscv64   release build for 64-bit RISC-V Linux, under qemu-riscv64
#             (each cross mode: every test that its emulated system can run)
#   conventional
#             the build most people and packaging tools run, without a
#             preset (cmake -DCMAKE_BUILD_TYPE=Release: CMake's -O3), for
#             this machine and for 64-bit Arm Linux, every test but the
#             package builds
#   asan      every test under AddressSanitizer and UndefinedBehaviorSanitizer
#   tsan      every test under ThreadSanitizer
#   valgrind  every test program under valgrind memcheck
#   coverage  every test, then line and branch coverage of src/ (must be 100%)
#   fuzz      the fuzz target's seeds and control, the viewer's parsers'
#             harnesses (a fixed number of runs each, and their planted
#             faults), then a time-bounded run of the library's target
#             (ORVANE_FUZZ_SECONDS, default 120) under ASan and UBSan
#   lint      clang-format and clang-tidy over the project's code
# Without a mode it runs them all. Missing Debian packages are installed
# when run as root (see scripts/deps.sh).
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

all_modes=(native aarch64 armhf i386 ppc64el s390x riscv64 conventional asan tsan valgrind coverage fuzz
  lint)
jobs=$(nproc 2>/dev/null || echo 2)

# configure, build and run ctest for one preset
preset_suite() {
  local preset=$1
  cmake --preset "$preset" &&
    cmake --build --preset "$preset" &&
    ctest --preset "$preset" -j "$jobs"
}

mode_native() { scripts/deps.sh build test view render toolkits stacks deb deb-arm64 deb-armhf && preset_suite release; }
# A cross build: the mode, the deps.sh group and the preset share one name.
cross_suite() { scripts/deps.sh build test "$1" && preset_suite "$1"; }
mode_aarch64() { cross_suite aarch64; }
mode_armhf() { cross_suite armhf; }
mode_i386() { cross_suite i386; }
mode_ppc64el() { cross_suite ppc64el; }
mode_s390x() { cross_suite s390x; }
mode_riscv64() { cross_suite riscv64; }
# The conventional build: CMake's own Release flags, its default generator,
# no preset. Warnings are errors here as in every build of the suite (a plain
# build without this variable only warns), so that code the -O3 optimiser
# warns about is mended. The Debian packages, which build with
# dpkg-buildflags' flags instead, are the native mode's.
conventional_suite() { # conventional_suite BUILD_DIR [CMAKE_ARGUMENT...]
  local dir=$1
  shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
    -DORVANE_PACKAGE_TESTS=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON "$@" &&
    conventional_built "$dir" &&
    cmake --build "$dir" -j "$jobs" &&
    (cd "$dir" && ctest -j "$jobs" --output-on-failure --no-tests=error)
}
# What the conventional build is, as the build itself records it, not as
# asked for: the cache's build type Release, and every compile command with
# CMake's own Release flags, -O3 and -DNDEBUG, and no other optimisation
# level and no debug info (a RelWithDebInfo build's -O2 -g).
conventional_built() { # conventional_built BUILD_DIR
  local dir=$1 type
  type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$dir/CMakeCache.txt")
  if [ "$type" != Release ]; then
    echo "conventional: $dir is configured as '$type', not Release"
    return 1
  fi
  c_locale python3 - "$dir/compile_commands.json" <<'CHECK'
import json, shlex, sys

path = sys.argv[1]
try:
    commands = json.load(open(path, encoding="utf-8"))
except (OSError, ValueError) as error:
    sys.exit(f"conventional: no compile commands in {path}: {error}")
wrong = []
for entry in commands:
    words = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    levels = [w for w in words if w.startswith("-O")]
    debug = [w for w in words if w.startswith("-g")]
    if levels != ["-O3"] or debug or "-DNDEBUG" not in words:
        wrong.append(f"{entry['file']}: {' '.join(levels + debug) or 'no -O'}"
                     f"{'' if '-DNDEBUG' in words else ', no -DNDEBUG'}")
if not commands or wrong:
    print(f"conventional: {len(wrong)} of {len(commands)} compile commands without CMake's "
          "Release flags (-O3 -DNDEBUG):", *wrong[:5], sep="\n  ")
    sys.exit(1)
print(f"conventional: {len(commands)} compile commands, each -O3 -DNDEBUG")
CHECK
}
mode_conventional() {
  scripts/deps.sh build test view render toolkits stacks aarch64 || return 1
  conventional_suite build/conventional &&
    conventional_suite build/conventional-aarch64 \
      -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake
}
mode_asan() { scripts/deps.sh build test && preset_suite asan; }
mode_tsan() { scripts/deps.sh build test && preset_suite tsan; }
mode_valgrind() { scripts/deps.sh build test valgrind && preset_suite valgrind; }

# A tool whose report is read runs in the C locale, untranslated.
c_locale() { env -u LANGUAGE LC_ALL=C "$@"; }

mode_coverage() {
  scripts/deps.sh build test coverage || return 1
  # Counts from an earlier run would add up.
  [ ! -d build/coverage ] || find build/coverage -name '*.gcda' -delete
  preset_suite coverage || return 1
  local summary
  summary=$(c_locale gcovr --root . --object-directory build/coverage --filter 'src/' \
    --txt - --branches --print-summary --fail-under-line 100 --fail-under-branch 100) || {
    echo "$summary"
    echo "coverage: src/ is not fully covered"
    return 1
  }
  echo "$summary"
  # A tool that saw nothing would report 100% of nothing.
  if ! grep -qE '^lines: 100\.0% \([1-9][0-9]* out of' <<<"$summary"; then
    echo "coverage: the report counts no lines of src/"
    return 1
  fi
}

mode_fuzz() {
  scripts/deps.sh build test fuzz || return 1
  preset_suite fuzz || return 1
  local seconds=${ORVANE_FUZZ_SECONDS:-120}
  local work=build/fuzz/corpus
  mkdir -p "$work"
  echo "fuzz: running for ${seconds}s"
  # New inputs go to the scratch corpus; the committed seeds are only read.
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    build/fuzz/tests/fuzz/orvane_fuzz -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix=build/fuzz/ "$work" tests/fuzz/corpus 2>&1 | tail -n 8
  local status=${PIPESTATUS[0]}
  [ "$status" -eq 0 ] || echo "fuzz: the fuzz run failed (artifacts in build/fuzz/)"
  return "$status"
}

# clang-tidy counts the warnings it leaves out (those of system headers) in
# one line per file, "1260 warnings generated."; only exactly that line is
# dropped. Findings, errors and their counts pass.
without_tidy_counts() { grep -vE '^[0-9]+ warnings? generated\.$' || true; }

mode_lint() {
  scripts/deps.sh lint view render toolkits stacks || return 1
  local sources
  mapfile -t sources < <(git ls-files -co --exclude-standard '*.c' '*.cpp' '*.h' '*.hpp')
  clang-format --dry-run -Werror "${sources[@]}" || {
    echo "lint: clang-format would change the files above (run clang-format -i)"
    return 1
  }
  # Control: a badly formatted line must be caught.
  if printf 'int  main( ){return 0;}\n' |
    clang-format --dry-run -Werror --assume-filename=control.cpp 2>/dev/null; then
    echo "lint: clang-format's control was not caught"
    return 1
  fi
  echo "lint: clang-format: ${#sources[@]} files formatted"

  # clang-tidy reads a clang compile database, with the fuzz target in it.
  cmake -S . -B build/lint -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DORVANE_RELEASE_LINK=OFF -DORVANE_FUZZ=ON >/dev/null ||
    return 1
  # The guide's recipes, which the examples and tests include, are taken
  # from docs/ at build time, its Vulkan shaders compiled to SPIR-V, and the
  # compositor test's client code generated from xdg-shell.
  cmake --build build/lint --target orvane-recipes orvane-spirv orvane-xdg-shell >/dev/null ||
    return 1
  # The planted faults of tests/controls are for other tools to find; the
  # outside consumer is built only by the install test.
  local checked
  mapfile -t checked < <(printf '%s\n' "${sources[@]}" | grep -E '\.(c|cpp)$' |
    grep -vE '^tests/(controls|packaging)/')
  printf '%s\n' "${checked[@]}" | c_locale xargs -P "$jobs" -n 1 clang-tidy -p build/lint --quiet 2>&1 |
    without_tidy_counts
  [ "${PIPESTATUS[1]}" -eq 0 ] || {
    echo "lint: clang-tidy reported the findings above"
    return 1
  }
  # Control: a null dereference must be reported, as that very finding and
  # through the same filter.
  printf 'int control() {\n  int *p = nullptr;\n  return *p;\n}\n' >build/lint/control.cpp
  local report status
  report=$(c_locale clang-tidy --quiet build/lint/control.cpp -- -std=c++20 2>&1)
  status=$?
  report=$(without_tidy_counts <<<"$report")
  if [ "$status" -eq 0 ] ||
    ! grep -qF 'control.cpp:3:10: error: Dereference of null pointer' <<<"$report" ||
    ! grep -qF '[clang-analyzer-core.NullDereference' <<<"$report"; then
    echo "$report"
    echo "lint: clang-tidy's control was not caught as a null dereference"
    return 1
  fi
  echo "lint: clang-tidy: ${#checked[@]} files clean"
}

modes=("$@")
[ "${#modes[@]}" -gt 0 ] || modes=("${all_modes[@]}")
for mode in "${modes[@]}"; do
  if ! declare -F "mode_$mode" >/dev/null; then
    echo "test.sh: unknown mode '$mode' (modes: ${all_modes[*]})" >&2
    exit 2
  fi
done

passed=()
failed=()
for mode in "${modes[@]}"; do
  echo "=== test.sh: $mode"
  start=$SECONDS
  if "mode_$mode"; then
    passed+=("$mode")
    echo "=== test.sh: $mode passed ($((SECONDS - start))s)"
  else
    failed+=("$mode")
    echo "=== test.sh: $mode FAILED ($((SECONDS - start))s)"
  fi
done

echo
echo "=== test.sh: passed: ${passed[*]:-none}; failed: ${failed[*]:-none}"
echo "modes: ${#passed[@]} passed, ${#failed[@]} failed"
[ "${#failed[@]}" -eq 0 ]
