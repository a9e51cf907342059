/*
 * orvane-view: shows a JPEG, HEIF or AVIF photo or a frame of a video
 * upright, as its EXIF orientation, its irot and imir or its display matrix
 * asks, and writes what it shows as PNG. This file is the program; each
 * other part has a file of its own: args.c (the command line), read_jpeg.c, read_heif.c,
 * read_video.c with h264_units.c (how long a display orientation message holds),
 * orientation_to_call.c (metadata to the call, from the guide's recipes),
 * render_gl.c, render_cairo.c, write_png.c.
 */
#include <errno.h>
#include <locale.h>
#include <math.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "args.h"
#include "view.h"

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
  struct view_args args;

  /* The library prints M in the user's numeric locale, and read_matrix
   * reads it back in the same one. */
  if (setlocale(LC_ALL, "") == NULL) {
    (void)fputs("orvane-view: the environment's locale is not available; using C\n", stderr);
  }
  const int parsed = view_parse_args(argc, argv, &args, stdout, stderr);
  if (parsed >= 0) {
    return parsed;
  }
  const bool use_gl = args.use_gl, fit = args.fit, has_target = args.has_target;
  const int target_width = args.target_width, target_height = args.target_height,
            frame = args.frame, display_degrees = args.display_degrees, size = args.size;
  const char *input = args.input, *output = args.output;
  view_heif_thumbnail_size(size);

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
