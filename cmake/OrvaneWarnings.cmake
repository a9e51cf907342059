# Strict warnings for the project's own targets only; third-party code built
# alongside (GoogleTest) keeps its own settings. They are errors only where
# the project's developers and CI build, which set
# CMAKE_COMPILE_WARNING_AS_ERROR (the presets, scripts/test.sh): a plain
# `cmake` build, a packager's or a user's with another compiler, warns but
# builds, and `--compile-no-warning-as-error` turns them off for any build.
function(orvane_strict_warnings target)
  target_compile_options(
    ${target}
    PRIVATE -Wall
            -Wextra
            -Wpedantic
            -Wconversion
            -Wsign-conversion
            -Wshadow
            -Wcast-qual
            -Wformat=2
            -Wundef)
endfunction()
