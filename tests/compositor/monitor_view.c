/*
 * What a person sees of a compositor's framebuffer on a monitor that is
 * turned as an output's transform says:
 *   orvane-monitor-view TRANSFORM CAPTURE.png SEEN.png
 * TRANSFORM (0 to 7) is the output's wl_output.transform, which wayland.xml
 * defines as what the compositor does to compensate for the monitor: "an
 * initial flip around a vertical axis followed by rotation", counter-
 * clockwise. The monitor undoes it: the capture is turned clockwise by the
 * rotation, then flipped (weston.ini(5): rotate-90 is a monitor turned "90
 * degrees clockwise").
 */
#include <png.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

struct picture {
  uint32_t width, height;
  uint8_t *rgb;
};

static void fail(const char *what) {
  (void)fprintf(stderr, "orvane-monitor-view: %s\n", what);
  exit(2);
}

static struct picture read_png(const char *path) {
  png_image png;
  memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&png, path) == 0) {
    fail("cannot read the capture");
  }
  png.format = PNG_FORMAT_RGB;
  struct picture p = {png.width, png.height, malloc(PNG_IMAGE_SIZE(png))};
  if (p.rgb == NULL || png_image_finish_read(&png, NULL, p.rgb, 0, NULL) == 0) {
    fail("cannot decode the capture");
  }
  return p;
}

/* A quarter turn clockwise: the top left corner goes to the top right. */
static struct picture clockwise(struct picture in) {
  struct picture out = {in.height, in.width, malloc((size_t)in.width * in.height * 3)};
  if (out.rgb == NULL) {
    fail("out of memory");
  }
  for (uint32_t y = 0; y < out.height; ++y) {
    for (uint32_t x = 0; x < out.width; ++x) {
      memcpy(out.rgb + ((size_t)y * out.width + x) * 3,
             in.rgb + ((size_t)(in.height - 1 - x) * in.width + y) * 3, 3);
    }
  }
  free(in.rgb);
  return out;
}

static void flip_left_right(struct picture p) {
  for (uint32_t y = 0; y < p.height; ++y) {
    uint8_t *row = p.rgb + (size_t)y * p.width * 3;
    for (uint32_t x = 0; x < p.width / 2; ++x) {
      uint8_t pixel[3];
      memcpy(pixel, row + (size_t)x * 3, 3);
      memcpy(row + (size_t)x * 3, row + (size_t)(p.width - 1 - x) * 3, 3);
      memcpy(row + (size_t)(p.width - 1 - x) * 3, pixel, 3);
    }
  }
}

int main(int argc, char **argv) {
  if (argc != 4 || strlen(argv[1]) != 1 || argv[1][0] < '0' || argv[1][0] > '7') {
    fail("usage: orvane-monitor-view TRANSFORM CAPTURE.png SEEN.png");
  }
  const int transform = argv[1][0] - '0';
  struct picture p = read_png(argv[2]);
  for (int turn = 0; turn < (transform & 3); ++turn) {
    p = clockwise(p);
  }
  if ((transform & 4) != 0) {
    flip_left_right(p);
  }
  png_image png;
  memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = p.width;
  png.height = p.height;
  png.format = PNG_FORMAT_RGB;
  if (png_image_write_to_file(&png, argv[3], 0, p.rgb, 0, NULL) == 0) {
    fail("cannot write the picture");
  }
  free(p.rgb);
  return 0;
}
