/*
 * A JPEG shown upright with cairo: decoded by libjpeg as stored (libjpeg
 * never turns it), its EXIF orientation read with libexif, M from the
 * library drawn by cairo (the points reading) and written as PNG. With a
 * frame of another shape, the picture is letterboxed.
 *   cairo_show IN.jpg OUT.png [WIDTHxHEIGHT]
 */
#include "calculate_in_c_locale.h" /* first: it asks for POSIX's locale functions */

#include <stdio.h> /* before jpeglib.h, which needs FILE */
#include <stdlib.h>

#include <jpeglib.h>

#include "cairo_points.h"
#include "exif_orientation.h"
#include "letterbox.h"
#include "orientation_call.h"

/* The stored pixels as a cairo surface (libjpeg's RGB rows packed into
 * cairo's native-endian xRGB words), or NULL; libjpeg's default error
 * handler ends the program on a broken file. */
static cairo_surface_t *load_jpeg(const char *path) {
  FILE *file = fopen(path, "rb");
  if (file == NULL) {
    return NULL;
  }
  struct jpeg_decompress_struct jpeg;
  struct jpeg_error_mgr error;
  jpeg.err = jpeg_std_error(&error);
  jpeg_create_decompress(&jpeg);
  jpeg_stdio_src(&jpeg, file);
  (void)jpeg_read_header(&jpeg, TRUE);
  jpeg.out_color_space = JCS_RGB;
  (void)jpeg_start_decompress(&jpeg);
  const int w = (int)jpeg.output_width, h = (int)jpeg.output_height;
  cairo_surface_t *picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  unsigned char *row = malloc((size_t)w * 3), *data = cairo_image_surface_get_data(picture);
  for (int y = 0; row != NULL && data != NULL && y < h; ++y) {
    JSAMPROW rows[1] = {row};
    (void)jpeg_read_scanlines(&jpeg, rows, 1);
    uint32_t *out =
        (uint32_t *)(void *)(data + (size_t)y * (size_t)cairo_image_surface_get_stride(picture));
    for (size_t x = 0; x < (size_t)w; ++x) {
      out[x] = (uint32_t)row[3 * x] << 16 | (uint32_t)row[3 * x + 1] << 8 | row[3 * x + 2];
    }
  }
  cairo_surface_mark_dirty(picture);
  (void)jpeg_finish_decompress(&jpeg);
  jpeg_destroy_decompress(&jpeg);
  (void)fclose(file);
  const bool whole = row != NULL && data != NULL;
  free(row);
  if (!whole) {
    cairo_surface_destroy(picture);
    return NULL;
  }
  return picture;
}

/* WIDTHxHEIGHT, each 1 to 65535; returns whether the text is one. */
static bool frame_size(const char *text, int *width, int *height) {
  char *end = NULL;
  const long w = strtol(text, &end, 10);
  const long h = *end == 'x' ? strtol(end + 1, &end, 10) : 0;
  *width = (int)w;
  *height = (int)h;
  return *end == '\0' && w >= 1 && h >= 1 && w <= 65535 && h <= 65535;
}

int main(int argc, char **argv) {
  int width = 0, height = 0;
  cairo_surface_t *picture = argc == 3 || argc == 4 ? load_jpeg(argv[1]) : NULL;
  if (picture == NULL || (argc == 4 && !frame_size(argv[3], &width, &height))) {
    (void)fprintf(stderr, "usage: cairo_show IN.jpg OUT.png [WIDTHxHEIGHT]\n");
    return 2;
  }
  const int w = cairo_image_surface_get_width(picture), h = cairo_image_surface_get_height(picture);
  const struct orientation_call call = orientation_call(exif_orientation(argv[1]), false, 0);
  const bool quarter = call.to_degrees == 90 || call.to_degrees == 270;
  if (argc == 3) { /* the upright size: EXIF 5 to 8 exchange width and height */
    width = quarter ? h : w;
    height = quarter ? w : h;
  }
  const struct frame_fit f = frame_fit(w, h, call.to_degrees, width, height, false, false);
  double m[9];
  if (calculate_in_c_locale(0, call.to_degrees, call.mirror_mode, false, f.fit, f.picture_aspect,
                            f.target_aspect, m) != 0) {
    (void)fprintf(stderr, "cairo_show: no matrix from the library\n");
    return 1;
  }
  cairo_surface_t *shown = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t *cr = cairo_create(shown);
  cairo_set_source_rgb(cr, 0, 0, 0); /* black where the picture does not reach */
  cairo_paint(cr);
  cairo_matrix_t matrix;
  points_matrix(&matrix, m, w, h, f.width, f.height); /* M spans the letterbox's box */
  cairo_translate(cr, f.x, f.y);
  cairo_transform(cr, &matrix);
  cairo_set_source_surface(cr, picture, 0, 0);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD); /* no dark seam at the edges */
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_fill(cr);
  const cairo_status_t written = cairo_surface_write_to_png(shown, argv[2]);

  cairo_destroy(cr);
  cairo_surface_destroy(shown);
  cairo_surface_destroy(picture);
  return written == CAIRO_STATUS_SUCCESS ? 0 : 1;
}
