/*
 * SVG pictures of what a transform does to an asymmetric test picture.
 *
 * Convention: the matrix is applied to column vectors (x, y, 1) in
 * coordinates centred on the picture, x to the right and y up, each running
 * from -1 to 1 across the picture (and, after the transform, across the
 * target frame). The pictures state this convention too.
 */
#ifndef ORVANE_EXAMPLES_PICTURE_H
#define ORVANE_EXAMPLES_PICTURE_H

#include <stdio.h>

/* One transform and what it is called, for a panel. */
struct panel {
  double matrix[9]; /* row-major, as the library's text gives it */
  double picture_aspect;
  double target_aspect;
  const char *title;    /* the arguments */
  const char *subtitle; /* what the result is called; may be NULL */
};

/* The test picture before; after, with M applied to its points, in its
 * target frame; and as a renderer shows it that uses M to look up the
 * picture for each point of the target frame. Returns 0 on success, -1 if
 * writing failed. */
int picture_write_before_after(FILE *out, const struct panel *p);

/* Panels side by side in rows of 'columns', each after the transform only. */
int picture_write_grid(FILE *out, const struct panel *panels, int count, int columns,
                       const char *heading);

#endif
