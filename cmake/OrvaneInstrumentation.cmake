# Instrumented builds for the proof runs. They instrument everything built
# here (library, tests, GoogleTest) and so cannot make the release link's
# promises: ORVANE_RELEASE_LINK must be off.
set(ORVANE_SANITIZE "" CACHE STRING "Sanitizers: address,undefined or thread")
option(ORVANE_COVERAGE "Instrument for line and branch coverage (gcov)" OFF)
option(ORVANE_FUZZ "Build the libFuzzer target (needs clang)" OFF)
option(ORVANE_VALGRIND "Run every test program under valgrind's memcheck" OFF)

set(ORVANE_INSTRUMENTED OFF)
if(ORVANE_SANITIZE OR ORVANE_COVERAGE OR ORVANE_FUZZ)
  set(ORVANE_INSTRUMENTED ON)
  if(ORVANE_RELEASE_LINK)
    message(FATAL_ERROR "instrumented builds need -DORVANE_RELEASE_LINK=OFF")
  endif()
endif()

if(ORVANE_SANITIZE)
  add_compile_options(-fsanitize=${ORVANE_SANITIZE} -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${ORVANE_SANITIZE})
endif()

if(ORVANE_COVERAGE)
  # Atomic counters: the suite calls the library from many threads at once.
  add_compile_options(--coverage -O0 -fprofile-update=atomic)
  add_link_options(--coverage)
endif()

if(ORVANE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "the fuzz target needs clang (-DCMAKE_CXX_COMPILER=clang++)")
  endif()
  # Coverage feedback for libFuzzer in everything; the fuzzer's main is
  # linked into the fuzz target alone.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(ORVANE_VALGRIND)
  find_program(ORVANE_VALGRIND_PROGRAM valgrind REQUIRED)
  # Any error, or any block definitely or indirectly lost, fails the test.
  # The fault tests stand in front of malloc themselves; valgrind replaces
  # the C library's malloc behind them, not theirs.
  set(CMAKE_CROSSCOMPILING_EMULATOR
      "${ORVANE_VALGRIND_PROGRAM};--tool=memcheck;--error-exitcode=99;--leak-check=full"
      "--errors-for-leak-kinds=definite,indirect;--show-leak-kinds=definite,indirect"
      "--track-origins=yes;--quiet;--soname-synonyms=somalloc=nouserintercepts"
      "--suppressions=${PROJECT_SOURCE_DIR}/tests/suppressions/valgrind.supp")
endif()
