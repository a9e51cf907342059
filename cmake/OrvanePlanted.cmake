# A program's variants with a fault planted, which its test must catch.

# orvane_planted(IN OUT FROM TO [FROM TO...]): OUT, a copy of the source IN
# with each text FROM replaced by its TO (neither holding a ";", which would
# split the list); the configuration fails if IN no
# longer holds a FROM, so that a variant never silently becomes the program
# itself.
function(orvane_planted in out)
  file(READ "${in}" planted)
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs from to)
    string(REPLACE "${from}" "${to}" replaced "${planted}")
    if(replaced STREQUAL planted)
      message(FATAL_ERROR "${in} no longer holds the text its planted variant replaces: ${from}")
    endif()
    set(planted "${replaced}")
  endwhile()
  file(GENERATE OUTPUT "${out}" CONTENT "${planted}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${in}")
endfunction()
