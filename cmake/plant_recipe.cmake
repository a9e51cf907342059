# A recipe's variant with a fault planted (or a remedy applied), made at
# build time, since the recipes are taken from the guide then: OUT is IN
# with the text FROM replaced by TO, and the build fails if IN no longer
# holds FROM, so that a variant never silently becomes the recipe itself.
# usage: cmake -DIN=RECIPE -DOUT=FILE -DFROM=TEXT -DTO=TEXT -P plant_recipe.cmake
file(READ "${IN}" text)
string(FIND "${text}" "${FROM}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${IN} no longer holds the text its variant replaces: ${FROM}")
endif()
string(REPLACE "${FROM}" "${TO}" text "${text}")
file(WRITE "${OUT}" "${text}")
