/*
 * orvane-view's pieces: a picture in memory and the two renderers.
 */
#ifndef ORVANE_EXAMPLES_VIEW_H
#define ORVANE_EXAMPLES_VIEW_H

#include <stddef.h>

/* Neither side of a photo, nor of a target frame, may be larger: the GL
 * renderer's texture and frame buffer must hold it, and memory stays
 * bounded (a 8192 x 8192 picture takes 192 MiB as RGB). */
enum { view_max_side = 8192 };

/* 8-bit RGB, rows top first, no padding. */
struct view_image {
  int width;
  int height;
  unsigned char *rgb;
};

/* Each draws 'picture' into 'out' (its width and height set, rgb
 * allocated by the renderer) through M, row-major as the library's text
 * gives it; the frame is black wherever no part of the picture lands.
 * They return 0, or -1 with a one-line reason in 'error'. */

/* M used to look up the picture's point for each output point (texture
 * coordinates), with OpenGL ES 2.0 on Mesa's surfaceless EGL platform. */
int view_render_gl(const struct view_image *picture, const double m[9], struct view_image *out,
                   char *error, size_t error_size);

/* M applied to the picture's points, with cairo. */
int view_render_cairo(const struct view_image *picture, const double m[9], struct view_image *out,
                      char *error, size_t error_size);

#endif
