/*
 * orvane-view: shows a JPEG, HEIF or AVIF photo or a frame of a video
 * upright, as its EXIF orientation, its irot and imir or its display matrix
 * asks, and writes what it shows as PNG. This file is the command line; each
 * other part has a file of its own: read_jpeg.c, read_heif.c, read_video.c
 * with h264_units.c (how long a display orientation message holds),
 * orientation_to_call.c (metadata to the call, from the guide's recipes),
 * render_gl.c, render_cairo.c, write_png.c.
 */
#define _POSIX_C_SOURCE 200809L /* getopt's optarg, optind, opterr */

#include <errno.h>
#include <getopt.h>
#include <locale.h>
#include <math.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "view.h"

static const char usage_line[] =
    "usage: orvane-view [--renderer gl|cairo] [--frame N] [--display-rotation D] "
    "[--target WxH [--fit] | --size N] INPUT OUTPUT.png\n";

static const char help_text[] =
    "Shows a JPEG, HEIF or AVIF photo or a video frame upright and writes it as PNG.\n"
    "  --renderer gl|cairo   OpenGL ES with M as texture lookup (default), or cairo\n"
    "                        (the default with --size)\n"
    "  --frame N             a video's frame N, from 0\n"
    "  --display-rotation D  for a display that turns by D (0, 90, 180, 270)\n"
    "                        counter-clockwise\n"
    "  --target WxH          into a frame of that size, the picture stretched to it\n"
    "  --fit                 with --target: the library's fit scale, which keeps\n"
    "                        the picture's aspect ratio in the frame\n"
    "  --size N              a thumbnail: the upright picture with its longest side\n"
    "                        N (1 to 8192), its aspect ratio kept, never enlarged\n"
    "                        (a thumbnailer's %s)\n";

/* "WxH", each side a whole number from 1 to view_max_side. */
static int parse_target(const char *text, int *width, int *height) {
  const char *at = text;
  int side[2];
  for (int i = 0; i < 2; ++i) {
    if (*at < '1' || *at > '9') {
      return -1;
    }
    long value = 0;
    while (*at >= '0' && *at <= '9' && value <= view_max_side) {
      value = value * 10 + (*at++ - '0');
    }
    if (value > view_max_side || *at != (i == 0 ? 'x' : '\0')) {
      return -1;
    }
    side[i] = (int)value;
    ++at;
  }
  *width = side[0];
  *height = side[1];
  return 0;
}

/* A whole number from 0 to 'most', nothing else. */
static int parse_count(const char *text, int most, int *value) {
  long n = 0;
  const char *at = text;
  while (*at >= '0' && *at <= '9' && n <= most) {
    n = n * 10 + (*at++ - '0');
  }
  if (at == text || *at != '\0' || n > most) {
    return -1;
  }
  *value = (int)n;
  return 0;
}

/* Tells a JPEG by its first bytes, never by its name. */
static int is_jpeg(const char *path, bool *jpeg) {
  FILE *in = fopen(path, "rb");
  if (in == NULL) {
    (void)fprintf(stderr, "orvane-view: cannot open %s: %s\n", path, strerror(errno));
    return -1;
  }
  unsigned char start[3] = {0, 0, 0};
  *jpeg = fread(start, 1, 3, in) == 3 && start[0] == 0xFF && start[1] == 0xD8 && start[2] == 0xFF;
  (void)fclose(in);
  return 0;
}

int main(int argc, char **argv) {
  static const struct option options[] = {
      {"renderer", required_argument, NULL, 'r'},
      {"frame", required_argument, NULL, 'n'},
      {"display-rotation", required_argument, NULL, 'd'},
      {"target", required_argument, NULL, 't'},
      {"fit", no_argument, NULL, 'f'},
      {"size", required_argument, NULL, 's'},
      {"help", no_argument, NULL, 'h'},
      {NULL, 0, NULL, 0},
  };
  bool use_gl = true, renderer_given = false, fit = false, has_target = false;
  int target_width = 0, target_height = 0, frame = 0, display_degrees = 0, size = 0;

  /* The library prints M in the user's numeric locale, and read_matrix
   * reads it back in the same one. */
  if (setlocale(LC_ALL, "") == NULL) {
    (void)fputs("orvane-view: the environment's locale is not available; using C\n", stderr);
  }
  opterr = 0;
  for (;;) {
    const int option = getopt_long(argc, argv, "", options, NULL);
    if (option == -1) {
      break;
    }
    switch (option) {
    case 'r':
      if (strcmp(optarg, "gl") == 0 || strcmp(optarg, "cairo") == 0) {
        use_gl = strcmp(optarg, "gl") == 0;
        renderer_given = true;
        break;
      }
      (void)fprintf(stderr, "orvane-view: unknown renderer '%s' (gl or cairo)\n", optarg);
      return 2;
    case 'n':
      if (parse_count(optarg, 1000000, &frame) != 0) {
        (void)fprintf(stderr, "orvane-view: bad --frame '%s': want 0 to 1000000\n", optarg);
        return 2;
      }
      break;
    case 'd':
      if (parse_count(optarg, 270, &display_degrees) != 0 || display_degrees % 90 != 0) {
        (void)fprintf(stderr, "orvane-view: bad --display-rotation '%s': want 0, 90, 180 or 270\n",
                      optarg);
        return 2;
      }
      break;
    case 't':
      if (parse_target(optarg, &target_width, &target_height) != 0) {
        (void)fprintf(stderr, "orvane-view: bad --target '%s': want WxH, each 1 to %d\n", optarg,
                      view_max_side);
        return 2;
      }
      has_target = true;
      break;
    case 'f':
      fit = true;
      break;
    case 's':
      if (parse_count(optarg, view_max_side, &size) != 0 || size == 0) {
        (void)fprintf(stderr, "orvane-view: bad --size '%s': want 1 to %d\n", optarg,
                      view_max_side);
        return 2;
      }
      break;
    case 'h':
      (void)fputs(usage_line, stdout);
      (void)fputs(help_text, stdout);
      return 0;
    default:
      /* In a cluster such as -xy, optind has not moved on: name the letter. */
      if (strncmp(argv[optind - 1], "--", 2) != 0) {
        (void)fprintf(stderr, "orvane-view: unknown option or missing value: -%c\n", optopt);
      } else {
        (void)fprintf(stderr, "orvane-view: unknown option or missing value: %s\n",
                      argv[optind - 1]);
      }
      return 2;
    }
  }
  /* A thumbnail is small: cairo draws it in less time than GL takes to
   * start, and GL is used for one only when asked for. */
  if (size != 0 && !renderer_given) {
    use_gl = false;
  }
  if (fit && !has_target) {
    (void)fputs("orvane-view: --fit needs --target\n", stderr);
    return 2;
  }
  if (size != 0 && has_target) {
    (void)fputs("orvane-view: --size and --target: one or the other\n", stderr);
    return 2;
  }
  if (optind != argc - 2) {
    (void)fputs(usage_line, stderr);
    return 2;
  }
  const char *input = argv[optind], *output = argv[optind + 1];

  struct view_image picture;
  int orientation = 0;
  bool jpeg = false, heif = false;
  if (is_jpeg(input, &jpeg) != 0 || (!jpeg && view_is_heif(input, &heif) != 0)) {
    return 1;
  }
  if ((jpeg || heif) && frame != 0) {
    (void)fprintf(stderr, "orvane-view: %s: a photo has only frame 0\n", input);
    return 1;
  }
  /* The GL renderer starts while the picture is read. */
  struct view_gl *gl = NULL;
  if (use_gl && (gl = view_gl_start()) == NULL) {
    (void)fputs("orvane-view: out of memory\n", stderr);
    return 1;
  }
  double aspect = 0;
  if (jpeg || heif) {
    if ((heif ? view_read_heif(input, &picture, &orientation)
              : view_read_jpeg(input, size, &picture, &orientation)) != 0) {
      view_gl_end(gl);
      return 1;
    }
    if (orientation < 1 || orientation > 8) {
      if (orientation < 0) {
        (void)fprintf(stderr, "orvane-view: %s: no EXIF orientation; taking 1\n", input);
      } else {
        (void)fprintf(stderr, "orvane-view: %s: EXIF orientation %d is not 1 to 8; taking 1\n",
                      input, orientation);
      }
      orientation = 1;
    }
    aspect = (double)picture.width / picture.height;
  } else if (view_read_video(input, frame, use_gl ? 1 : 0, &picture, &orientation, &aspect) != 0) {
    view_gl_end(gl);
    return 1;
  }

  /* The picture as displayed before any turn: non-square pixels widen it
   * or make it taller, never shrink it. A photo's pixels are square, and
   * its reader has checked its size against the photos' limit. */
  const double stored_aspect = (double)picture.width / picture.height;
  const double wide = aspect > stored_aspect ? round(picture.height * aspect) : picture.width;
  const double tall = aspect < stored_aspect ? round(picture.width / aspect) : picture.height;
  const int most = jpeg || heif ? view_max_photo_side : view_max_side;
  if (wide > most || tall > most) {
    (void)fprintf(stderr, "orvane-view: %s: displayed %.0fx%.0f is larger than %dx%d\n", input,
                  wide, tall, most, most);
    free(picture.rgb);
    view_gl_end(gl);
    return 1;
  }

  /* A thumbnail is drawn from the picture shrunk by a whole factor first,
   * into the frame the whole picture gives (render_shrink.c). */
  if (size != 0 && view_shrink(&picture, size) != 0) {
    (void)fputs("orvane-view: out of memory\n", stderr);
    free(picture.rgb);
    view_gl_end(gl);
    return 1;
  }

  double m[9];
  char error[300] = "";
  if (view_orientation_matrix(orientation, use_gl, display_degrees, fit, aspect,
                              has_target ? (double)target_width / target_height : 1, m, error,
                              sizeof error) != 0) {
    (void)fprintf(stderr, "orvane-view: %s\n", error);
    free(picture.rgb);
    view_gl_end(gl);
    return 1;
  }

  /* Without a target the frame is the picture as displayed: M's first row
   * takes x from y after a quarter turn, and width and height change
   * places. */
  const bool quarter_turn = fabs(m[1]) > fabs(m[0]);
  struct view_image shown = {has_target     ? target_width
                             : quarter_turn ? (int)tall
                                            : (int)wide,
                             has_target     ? target_height
                             : quarter_turn ? (int)wide
                                            : (int)tall,
                             NULL};
  /* A thumbnail is that frame made smaller, each side rounded: the
   * renderer stretches the picture to it, which keeps its aspect ratio. */
  const int longest = shown.width > shown.height ? shown.width : shown.height;
  if (size != 0 && longest > size) {
    shown.width = (int)fmax(1, round((double)shown.width * size / longest));
    shown.height = (int)fmax(1, round((double)shown.height * size / longest));
  }
  const int drawn = use_gl ? view_render_gl(gl, &picture, m, &shown, error, sizeof error)
                           : view_render_cairo(&picture, m, &shown, error, sizeof error);
  free(picture.rgb);
  if (drawn != 0) {
    (void)fprintf(stderr, "orvane-view: %s\n", error);
    view_gl_end(gl);
    return 1;
  }
  const int written = view_write_png(output, &shown);
  view_gl_end(gl);
  free(shown.rgb);
  return written == 0 ? 0 : 1;
}
