# Strict warnings, as errors, for the project's own targets only; third-party
# code built alongside (GoogleTest) keeps its own settings.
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
  set_target_properties(${target} PROPERTIES COMPILE_WARNING_AS_ERROR ON)
endfunction()
