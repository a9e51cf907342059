/* The guide's C recipes that the Qt program uses, as they stand in the
 * guide, in C: the GL recipe's shaders for its OpenGL route (its GLES
 * header is not to meet Qt's GL headers, and its matrix setter is left
 * unused: Qt sets M itself), and the text reader. */
#include "gl_lookup.h"
#include "read_matrix.h"

extern const char *const orvane_lookup_vertex_shader;
extern const char *const orvane_lookup_fragment_shader;
int orvane_read_matrix(const char *text, double m[9]);

const char *const orvane_lookup_vertex_shader = lookup_vertex_shader;
const char *const orvane_lookup_fragment_shader = lookup_fragment_shader;
int orvane_read_matrix(const char *text, double m[9]) { return read_matrix(text, m); }
