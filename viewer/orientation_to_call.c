/*
 * orvane-view's metadata to call: the orientation that a video's display
 * matrix asks for, and the call of orvane_calculate that shows a picture
 * of that orientation upright. Both are the guide's recipes, taken from
 * docs/orientations.md at build time; nothing here holds a matrix of its
 * own, M comes from the library's text.
 */
#include <math.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "orvane.h"
#include "view.h"

/* display_matrix_orientation(), orientation_call() and read_matrix(). */
#include "display_matrix.h"
#include "orientation_call.h"
#include "read_matrix.h"

int view_matrix_orientation(const int32_t matrix[9], char *why, size_t why_size) {
  return display_matrix_orientation(matrix, why, why_size);
}

int view_orientation_matrix(int orientation, bool lookup, int display_degrees, bool fit,
                            double picture_aspect, double target_aspect, double m[9], char *why,
                            size_t why_size) {
  const struct orientation_call call = orientation_call(orientation, lookup, display_degrees);
  char *text =
      orvane_calculate(call.from_degrees, call.to_degrees, call.mirror_mode, call.relative, fit,
                       call.invert_ratio ? 1 / picture_aspect : picture_aspect, target_aspect);
  const int status = text == NULL || read_matrix(text, m) != 0 ? -1 : 0;
  if (status != 0) {
    (void)snprintf(why, why_size, "no matrix from the library (%s)",
                   text == NULL ? "no text" : text);
  }
  free(text);
  return status;
}
