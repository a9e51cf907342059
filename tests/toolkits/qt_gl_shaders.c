/* The GL recipe's shaders for the Qt program's OpenGL route, as they stand
 * in the guide. Its matrix setter is left unused: Qt sets M itself. */
#include "gl_lookup.h"

extern const char *const orvane_lookup_vertex_shader;
extern const char *const orvane_lookup_fragment_shader;
const char *const orvane_lookup_vertex_shader = lookup_vertex_shader;
const char *const orvane_lookup_fragment_shader = lookup_fragment_shader;
