# The guide's remedy for a negative-height viewport, made from its vertex
# shader: the output point's y negated, so that the output runs y down again.
# usage: cmake -DIN=vulkan_lookup.vert -DOUT=FILE -P negate_output_y.cmake
file(READ "${IN}" shader)
set(recipe "vec3(corner, 1.0)")
string(FIND "${shader}" "${recipe}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${IN}: no '${recipe}' to negate")
endif()
string(REPLACE "${recipe}" "vec3(corner.x, -corner.y, 1.0)" shader "${shader}")
file(WRITE "${OUT}" "${shader}")
