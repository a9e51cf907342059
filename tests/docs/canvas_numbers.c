/*
 * The cairo recipe's six numbers for each EXIF call of the points reading
 * and for a fit, one case a line, for the canvas recipe's check:
 *   PICTURE_W PICTURE_H FRAME_W FRAME_H m0 .. m8 xx yx xy yy x0 y0
 */
#include <cairo.h>
#include <stdio.h>
#include <stdlib.h>

#include "orvane.h"

#include "cairo_points.h"
#include "read_matrix.h"

int main(void) {
  static const struct {
    int32_t to_degrees;
    uint8_t mirror_mode;
    bool fit;
    double width, height, frame_width, frame_height;
  } cases[] = {
      {0, 0, false, 160, 90, 160, 90},    {0, 1, false, 160, 90, 160, 90},
      {180, 0, false, 160, 90, 160, 90},  {180, 1, false, 160, 90, 160, 90},
      {270, 1, false, 160, 90, 90, 160},  {90, 0, false, 160, 90, 90, 160},
      {90, 1, false, 160, 90, 90, 160},   {270, 0, false, 160, 90, 90, 160},
      {90, 0, true, 1600, 900, 640, 480}, {0, 0, true, 1600, 900, 640, 480},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    char *text = orvane_calculate(0, cases[i].to_degrees, cases[i].mirror_mode, false, cases[i].fit,
                                  cases[i].width / cases[i].height,
                                  cases[i].frame_width / cases[i].frame_height);
    double m[9];
    if (text == NULL || read_matrix(text, m) != 0) {
      free(text);
      return 1;
    }
    free(text);
    cairo_matrix_t c;
    points_matrix(&c, m, cases[i].width, cases[i].height, cases[i].frame_width,
                  cases[i].frame_height);
    printf("%.17g %.17g %.17g %.17g", cases[i].width, cases[i].height, cases[i].frame_width,
           cases[i].frame_height);
    for (int k = 0; k < 9; ++k) {
      printf(" %.17g", m[k]);
    }
    printf(" %.17g %.17g %.17g %.17g %.17g %.17g\n", c.xx, c.yx, c.xy, c.yy, c.x0, c.y0);
  }
  return fflush(stdout) == 0 ? 0 : 1;
}
