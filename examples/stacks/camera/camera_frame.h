/*
 * What the two camera programs share: a frame in memory, as the camera
 * hands it over, drawn upright by cairo from the orientation its driver
 * says, letterboxed into a frame of another shape if asked, and written as
 * PNG. Plain C that a C++ compiler takes as well.
 */
#include "calculate_in_c_locale.h" /* first: it asks for POSIX's locale functions */

#include <cairo.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cairo_points.h"
#include "letterbox.h"
#include "orientation_call.h"

/* The pixel layouts converted, by their bytes in memory: R, G, B (V4L2's
 * RGB24, libcamera's BGR888); B, G, R, X (libcamera's XRGB8888, cairo's
 * own); Y0, U, Y1, V (YUYV in both). */
enum frame_format { FRAME_RGB24, FRAME_XRGB32, FRAME_YUYV, FRAME_UNKNOWN };

struct frame {
  const uint8_t *data;
  int width, height, stride;
  enum frame_format format;
};

/* A whole number, the text nothing else; returns whether it is one. */
static bool whole_number(const char *text, long *value) {
  char *end;
  *value = strtol(text, &end, 10);
  return end != text && *end == '\0';
}

/* WIDTHxHEIGHT, each 1 to 65535; returns whether the text is one. */
static bool frame_size(const char *text, int *width, int *height) {
  char *end;
  const long w = strtol(text, &end, 10);
  if (*end != 'x') {
    return false;
  }
  const long h = strtol(end + 1, &end, 10);
  if (*end != '\0' || w < 1 || h < 1 || w > 65535 || h > 65535) {
    return false;
  }
  *width = (int)w;
  *height = (int)h;
  return true;
}

/* A byte from a YUV sum, limited to 0..255. */
static uint32_t clamped(double value) {
  return value < 0 ? 0 : value > 255 ? 255 : (uint32_t)lround(value);
}

/* The frame's pixels as a cairo image (RGB24: 0xXXRRGGBB in each 32-bit
 * word). YUYV is read as BT.601 in the limited range, V4L2's default for
 * it. The layout is a known one. */
static cairo_surface_t *frame_surface(const struct frame *f) {
  cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, f->width, f->height);
  uint8_t *out = cairo_image_surface_get_data(surface);
  const int out_stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < f->height; ++y) {
    const uint8_t *row = f->data + (size_t)y * (size_t)f->stride;
    uint32_t *to = (uint32_t *)(void *)(out + (size_t)y * (size_t)out_stride);
    for (int x = 0; x < f->width; ++x) {
      if (f->format == FRAME_RGB24) {
        const uint8_t *p = row + (size_t)3 * (size_t)x;
        to[x] = (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | p[2];
      } else if (f->format == FRAME_XRGB32) {
        const uint8_t *p = row + (size_t)4 * (size_t)x;
        to[x] = (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
      } else {
        const uint8_t *pair = row + (size_t)4 * (size_t)(x / 2);
        const double c = 1.164 * (pair[x % 2 == 0 ? 0 : 2] - 16), u = pair[1] - 128,
                     v = pair[3] - 128;
        to[x] = clamped(c + 1.596 * v) << 16 | clamped(c - 0.392 * u - 0.813 * v) << 8 |
                clamped(c + 2.017 * u);
      }
    }
  }
  cairo_surface_mark_dirty(surface);
  return surface;
}

/* The frame, of orientation 1 to 8 (EXIF's numbers), drawn upright into
 * the PNG 'out': the upright size, or letterboxed into 'size'
 * (WIDTHxHEIGHT) if it is given. Returns 0, or 1 with a message. */
static int show_upright(const struct frame *f, int orientation, const char *size, const char *out) {
  const int w = f->width, h = f->height;
  const struct orientation_call call = orientation_call(orientation, false, 0);
  const bool quarter = call.to_degrees == 90 || call.to_degrees == 270;
  int width = quarter ? h : w, height = quarter ? w : h; /* the upright size */
  if (size && !frame_size(size, &width, &height)) {
    (void)fprintf(stderr, "not a size WIDTHxHEIGHT: %s\n", size);
    return 1;
  }
  const struct frame_fit fit = frame_fit(w, h, call.to_degrees, width, height, false, false);
  double m[9];
  if (f->format == FRAME_UNKNOWN ||
      calculate_in_c_locale(0, call.to_degrees, call.mirror_mode, false, fit.fit,
                            fit.picture_aspect, fit.target_aspect, m) != 0) {
    (void)fprintf(stderr, "%s\n",
                  f->format == FRAME_UNKNOWN ? "a pixel format not converted" : "no matrix");
    return 1;
  }
  cairo_surface_t *picture = frame_surface(f);
  cairo_surface_t *shown = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t *cr = cairo_create(shown);
  cairo_set_source_rgb(cr, 0, 0, 0); /* black where the picture does not reach */
  cairo_paint(cr);
  cairo_matrix_t matrix;
  points_matrix(&matrix, m, w, h, fit.width, fit.height);
  cairo_translate(cr, fit.x, fit.y);
  cairo_transform(cr, &matrix);
  cairo_set_source_surface(cr, picture, 0, 0);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD); /* no dark seam at the edges */
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_fill(cr);
  const cairo_status_t written = cairo_surface_write_to_png(shown, out);
  cairo_destroy(cr);
  cairo_surface_destroy(shown);
  cairo_surface_destroy(picture);
  return written == CAIRO_STATUS_SUCCESS ? 0 : 1;
}

/* A frame stored in a file, as a camera would hand it over (--frame RAW
 * FORMAT WIDTHxHEIGHT, FORMAT RGB24, XRGB32 or YUYV, rows unpadded), into
 * f. Returns whether it was read whole; the bytes, set in 'bytes_read'
 * once allocated, are the caller's to free either way. */
static bool read_frame(const char *path, const char *format, const char *size, struct frame *f,
                       uint8_t **bytes_read) {
  static const char *const names[] = {"RGB24", "XRGB32", "YUYV"};
  static const int bytes[] = {3, 4, 2};
  f->format = FRAME_UNKNOWN;
  for (int i = 0; i < 3; ++i) {
    if (strcmp(format, names[i]) == 0) {
      f->format = (enum frame_format)i;
    }
  }
  if (f->format == FRAME_UNKNOWN || !frame_size(size, &f->width, &f->height)) {
    return false;
  }
  f->stride = f->width * bytes[f->format];
  const size_t length = (size_t)f->stride * (size_t)f->height;
  uint8_t *data = (uint8_t *)malloc(length + 1);
  FILE *file = fopen(path, "rb");
  const bool whole = data && file && fread(data, 1, length + 1, file) == length;
  if (file) {
    (void)fclose(file);
  }
  f->data = data;
  *bytes_read = data;
  return whole;
}
