/* orvane-view's cairo renderer: M applied to the picture's points. */
#include <cairo.h>
#include <stdio.h>
#include <stdlib.h>

#include "view.h"

/* points_matrix(), the guide's recipe, taken from docs/orientations.md. */
#include "cairo_points.h"

/* Copies the packed RGB picture into a cairo surface, paints it through the matrix from
   points_matrix() onto a black surface of out's size, and unpacks the result into a new out->rgb.
   The caller sets out's width and height beforehand and owns the buffer on success; on failure
   out->rgb is left untouched or NULL. */
int view_render_cairo(const struct view_image *picture, const double m[9], struct view_image *out,
                      char *error, size_t error_size) {
  cairo_surface_t *source =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, picture->width, picture->height);
  cairo_surface_t *target = cairo_image_surface_create(CAIRO_FORMAT_RGB24, out->width, out->height);
  int status = -1;
  if (cairo_surface_status(source) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_status(target) != CAIRO_STATUS_SUCCESS) {
    (void)snprintf(error, error_size, "cairo: cannot make an image surface");
    goto done;
  }

  /* The picture into cairo's native-endian 0x00RRGGBB pixels. */
  cairo_surface_flush(source);
  unsigned char *data = cairo_image_surface_get_data(source);
  const int stride = cairo_image_surface_get_stride(source);
  for (int y = 0; y < picture->height; ++y) {
    const unsigned char *from = picture->rgb + (size_t)y * (size_t)picture->width * 3;
    unsigned int *to = (unsigned int *)(void *)(data + (size_t)y * (size_t)stride);
    for (int x = 0; x < picture->width; ++x, from += 3) {
      /* Bytes 0x12, 0x34, 0x56 become 0x00123456. */
      to[x] = (unsigned int)from[0] << 16 | (unsigned int)from[1] << 8 | from[2];
    }
  }
  /* Tells cairo that the pixels changed behind its back, so it drops anything cached from them. */
  cairo_surface_mark_dirty(source);

  cairo_t *cr = cairo_create(target);
  /* Black goes down before the matrix is set, so this paint covers the whole target. */
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_paint(cr);
  cairo_matrix_t points;
  points_matrix(&points, m, picture->width, picture->height, out->width, out->height);
  cairo_set_matrix(cr, &points);
  /* Cairo fixes a source to the matrix current at this call, so cairo_set_matrix() has to come
     first. */
  cairo_set_source_surface(cr, source, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  /* A context keeps its first error, so one check covers every drawing call above; it must be read
     before the destroy. */
  const cairo_status_t drawn = cairo_status(cr);
  cairo_destroy(cr);
  if (drawn != CAIRO_STATUS_SUCCESS) {
    (void)snprintf(error, error_size, "cairo: %s", cairo_status_to_string(drawn));
    goto done;
  }

  cairo_surface_flush(target);
  out->rgb = malloc((size_t)out->width * (size_t)out->height * 3);
  if (out->rgb == NULL) {
    (void)snprintf(error, error_size, "out of memory");
    goto done;
  }
  data = cairo_image_surface_get_data(target);
  const int target_stride = cairo_image_surface_get_stride(target);
  for (int y = 0; y < out->height; ++y) {
    const unsigned int *from =
        (const unsigned int *)(const void *)(data + (size_t)y * (size_t)target_stride);
    unsigned char *to = out->rgb + (size_t)y * (size_t)out->width * 3;
    for (int x = 0; x < out->width; ++x, to += 3) {
      /* The cast keeps the low eight bits: 0x00123456 gives 0x12, 0x34, 0x56. */
      to[0] = (unsigned char)(from[x] >> 16);
      to[1] = (unsigned char)(from[x] >> 8);
      to[2] = (unsigned char)from[x];
    }
  }
  status = 0;
done:
  /* Reached on every path: cairo returns an error surface rather than NULL, and destroying one is
     harmless. */
  cairo_surface_destroy(source);
  cairo_surface_destroy(target);
  return status;
}
