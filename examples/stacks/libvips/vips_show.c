/*
 * A photo shown upright with libvips: loaded as stored, its EXIF
 * orientation read from the image's orientation field, M from the library
 * drawn with vips_affine (the points reading), written out with the field
 * set to 1. With a frame of another shape, the picture is letterboxed.
 *   vips_show IN OUT [WIDTHxHEIGHT]
 */
#include "calculate_in_c_locale.h" /* first: it asks for POSIX's locale functions */

#include <stdio.h>
#include <stdlib.h>
#include <vips/vips.h>

#include "letterbox.h"
#include "orientation_call.h"

/* WIDTHxHEIGHT, each 1 to 65535; returns whether the text is one. */
static bool frame_size(const char *text, int *width, int *height) {
  char *end = NULL;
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

int main(int argc, char **argv) {
  if (VIPS_INIT(argv[0]) != 0) {
    vips_error_exit(NULL);
  }
  if (argc != 3 && argc != 4) {
    (void)fprintf(stderr, "usage: vips_show IN OUT [WIDTHxHEIGHT]\n");
    return 2;
  }
  /* The loaders hand over the stored pixels and keep the tag in the field;
   * vips_thumbnail and vips_autorot would have turned them. */
  VipsImage *in = vips_image_new_from_file(argv[1], NULL);
  if (in == NULL) {
    vips_error_exit(NULL);
  }
  const struct orientation_call call = orientation_call(vips_image_get_orientation(in), false, 0);
  const bool quarter = call.to_degrees == 90 || call.to_degrees == 270;
  const int w = in->Xsize, h = in->Ysize;
  int width = quarter ? h : w, height = quarter ? w : h; /* the upright size */
  if (argc == 4 && !frame_size(argv[3], &width, &height)) {
    vips_error_exit("not a size WIDTHxHEIGHT: %s", argv[3]);
  }
  const struct frame_fit f = frame_fit(w, h, call.to_degrees, width, height, false, false);
  double m[9];
  if (calculate_in_c_locale(0, call.to_degrees, call.mirror_mode, false, f.fit, f.picture_aspect,
                            f.target_aspect, m) != 0) {
    vips_error_exit("no matrix from the library");
  }
  /* M in pixels, row by row: the picture's pixels to -1..1, M, then the
   * viewport's pixels. vips_affine counts positions from pixel centres,
   * M's -1..1 from their edges: the half-pixel step moves one to the
   * other, without which a mirrored axis leaves a black edge line. */
  const double px = 2.0 / w, py = 2.0 / h, fx = f.width / 2.0, fy = f.height / 2.0;
  const double a = fx * m[0] * px, b = fx * m[1] * py, c = fy * m[3] * px, d = fy * m[4] * py;
  const double odx = f.x + fx * (m[2] - m[0] - m[1] + 1) + (a + b - 1) / 2;
  const double ody = f.y + fy * (m[5] - m[3] - m[4] + 1) + (c + d - 1) / 2;
  VipsArrayInt *area = vips_array_int_newv(4, 0, 0, width, height);
  VipsImage *drawn = NULL, *out = NULL;
  if (vips_affine(in, &drawn, a, b, c, d, "odx", odx, "ody", ody, "oarea", area, NULL) != 0 ||
      vips_copy(drawn, &out, NULL) != 0) {
    vips_error_exit(NULL);
  }
  /* The savers write the field back into the file, and the picture is
   * upright now: left at its value, it would be turned a second time. */
  vips_image_set_int(out, VIPS_META_ORIENTATION, 1);
  if (vips_image_write_to_file(out, argv[2], NULL) != 0) {
    vips_error_exit(NULL);
  }
  vips_area_unref(VIPS_AREA(area));
  g_object_unref(out);
  g_object_unref(drawn);
  g_object_unref(in);
  vips_shutdown();
  return 0;
}
