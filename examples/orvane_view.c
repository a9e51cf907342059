/*
 * orvane-view: shows a JPEG photo upright, as its EXIF orientation asks, and
 * writes what it shows as PNG.
 *
 * It turns the EXIF orientation into a call of orvane_calculate exactly as
 * docs/orientations.md tables it for the renderer's reading of M, and takes
 * M from the library's text; it holds no matrix of its own. The GL renderer
 * uses M to look up the picture (texture coordinates), the cairo renderer
 * applies it to the picture's points.
 */
#define _POSIX_C_SOURCE 200809L /* mkstemp, fchmod, fdopen */

/* jpeglib.h uses FILE and size_t without including their headers. */
#include <stddef.h>
#include <stdio.h>

#include <errno.h>
#include <getopt.h>
#include <jpeglib.h>
#include <libexif/exif-data.h>
#include <locale.h>
#include <math.h>
#include <png.h>
#include <setjmp.h>
#include <stdbool.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "orvane.h"
#include "view.h"

/* read_matrix(), the guide's recipe, taken from docs/orientations.md. */
#include "read_matrix.h"

static const char usage_line[] =
    "usage: orvane-view [--renderer gl|cairo] [--target WxH [--fit]] INPUT.jpg OUTPUT.png\n";

/* The guide's EXIF table, y down (pixel rows; textures uploaded top row
 * first): the to_degrees and mirror_mode that show a photo of each EXIF
 * orientation 1..8 upright, in each reading of M. */
static const int32_t points_to_degrees[9] = {0, 0, 0, 180, 180, 270, 90, 90, 270};
static const int32_t lookup_to_degrees[9] = {0, 0, 0, 180, 180, 270, 270, 90, 90};
static const uint8_t exif_mirror_mode[9] = {0, 0, 1, 0, 1, 1, 0, 1, 0};

/* libjpeg's errors, and its warnings about corrupt or truncated data, end
 * the decoding here instead of ending the process or showing grey. */
struct jpeg_failure {
  struct jpeg_error_mgr manager;
  jmp_buf back;
  char message[JMSG_LENGTH_MAX];
};

static void jpeg_fail(j_common_ptr cinfo) {
  struct jpeg_failure *failure = (struct jpeg_failure *)(void *)cinfo->err;
  cinfo->err->format_message(cinfo, failure->message);
  longjmp(failure->back, 1);
}

static void jpeg_message(j_common_ptr cinfo, int level) {
  if (level < 0) { /* a warning: the data is corrupt or ends too soon */
    jpeg_fail(cinfo);
  }
}

/* The EXIF orientation from the photo's APP1 segment; -1 if it has none. */
static int exif_orientation(j_decompress_ptr cinfo) {
  for (jpeg_saved_marker_ptr marker = cinfo->marker_list; marker != NULL; marker = marker->next) {
    if (marker->marker != JPEG_APP0 + 1 || marker->data_length < 6 ||
        memcmp(marker->data, "Exif\0\0", 6) != 0) {
      continue;
    }
    ExifData *exif = exif_data_new_from_data(marker->data, marker->data_length);
    if (exif == NULL) {
      return -1;
    }
    int value = -1;
    ExifEntry *entry = exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    if (entry != NULL && entry->format == EXIF_FORMAT_SHORT && entry->components >= 1) {
      value = exif_get_short(entry->data, exif_data_get_byte_order(exif));
    }
    exif_data_unref(exif);
    return value;
  }
  return -1;
}

/* Decodes 'path' into RGB and reads its EXIF orientation. */
static int read_jpeg(const char *path, struct view_image *picture, int *orientation) {
  FILE *in = fopen(path, "rb");
  if (in == NULL) {
    (void)fprintf(stderr, "orvane-view: cannot open %s: %s\n", path, strerror(errno));
    return -1;
  }
  struct jpeg_decompress_struct cinfo;
  struct jpeg_failure failure;
  cinfo.err = jpeg_std_error(&failure.manager);
  failure.manager.error_exit = jpeg_fail;
  failure.manager.emit_message = jpeg_message;
  picture->rgb = NULL;
  if (setjmp(failure.back)) {
    (void)fprintf(stderr, "orvane-view: %s: not a readable JPEG: %s\n", path, failure.message);
    jpeg_destroy_decompress(&cinfo);
    (void)fclose(in);
    free(picture->rgb);
    picture->rgb = NULL;
    return -1;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_stdio_src(&cinfo, in);
  jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
  (void)jpeg_read_header(&cinfo, TRUE);
  if (cinfo.image_width > view_max_side || cinfo.image_height > view_max_side) {
    (void)fprintf(stderr, "orvane-view: %s: %ux%u is larger than %dx%d\n", path,
                  (unsigned)cinfo.image_width, (unsigned)cinfo.image_height, view_max_side,
                  view_max_side);
    jpeg_destroy_decompress(&cinfo);
    (void)fclose(in);
    return -1;
  }
  *orientation = exif_orientation(&cinfo);
  cinfo.out_color_space = JCS_RGB;
  (void)jpeg_start_decompress(&cinfo);
  picture->width = (int)cinfo.output_width;
  picture->height = (int)cinfo.output_height;
  const size_t row_size = (size_t)picture->width * 3;
  picture->rgb = malloc(row_size * (size_t)picture->height);
  if (picture->rgb == NULL) {
    (void)snprintf(failure.message, sizeof failure.message, "out of memory");
    longjmp(failure.back, 1);
  }
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = picture->rgb + row_size * cinfo.output_scanline;
    (void)jpeg_read_scanlines(&cinfo, &row, 1);
  }
  (void)jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  (void)fclose(in);
  return 0;
}

/* A failed write is reported once, by write_output. */
static void png_fail(png_structp png, png_const_charp message) {
  (void)message;
  png_longjmp(png, 1);
}

static int write_png(FILE *out, const struct view_image *image) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, png_fail, NULL);
  png_infop info = png == NULL ? NULL : png_create_info_struct(png);
  if (info == NULL) {
    png_destroy_write_struct(&png, NULL);
    return -1;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return -1;
  }
  png_init_io(png, out);
  png_set_IHDR(png, info, (png_uint_32)image->width, (png_uint_32)image->height, 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < image->height; ++y) {
    png_write_row(png, image->rgb + (size_t)y * (size_t)image->width * 3);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return 0;
}

/* Writes a temporary file beside 'path' and renames it: OUTPUT is either
 * the whole PNG or not there at all. */
static int write_output(const char *path, const struct view_image *image) {
  const size_t length = strlen(path);
  char *temporary = malloc(length + sizeof ".XXXXXX");
  if (temporary == NULL) {
    (void)fputs("orvane-view: out of memory\n", stderr);
    return -1;
  }
  memcpy(temporary, path, length);
  memcpy(temporary + length, ".XXXXXX", sizeof ".XXXXXX");
  int fd = mkstemp(temporary);
  if (fd < 0) {
    (void)fprintf(stderr, "orvane-view: cannot write beside %s: %s\n", path, strerror(errno));
    free(temporary);
    return -1;
  }
  /* mkstemp makes the file private; give it the mode a new file gets. */
  const mode_t mask = umask(0);
  (void)umask(mask);
  errno = 0;
  FILE *out = fchmod(fd, 0666 & ~mask) == 0 ? fdopen(fd, "wb") : NULL;
  int status = -1;
  if (out == NULL) {
    (void)close(fd);
  } else {
    status = write_png(out, image);
    if (fclose(out) != 0) {
      status = -1;
    }
  }
  if (status == 0 && rename(temporary, path) != 0) {
    status = -1;
  }
  if (status != 0) {
    (void)fprintf(stderr, "orvane-view: writing %s failed: %s\n", path,
                  errno != 0 ? strerror(errno) : "not a complete PNG");
    (void)unlink(temporary);
  }
  free(temporary);
  return status;
}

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

int main(int argc, char **argv) {
  static const struct option options[] = {
      {"renderer", required_argument, NULL, 'r'},
      {"target", required_argument, NULL, 't'},
      {"fit", no_argument, NULL, 'f'},
      {NULL, 0, NULL, 0},
  };
  bool use_gl = true, fit = false, has_target = false;
  int target_width = 0, target_height = 0;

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
        break;
      }
      (void)fprintf(stderr, "orvane-view: unknown renderer '%s' (gl or cairo)\n", optarg);
      return 2;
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
  if (fit && !has_target) {
    (void)fputs("orvane-view: --fit needs --target\n", stderr);
    return 2;
  }
  if (optind != argc - 2) {
    (void)fputs(usage_line, stderr);
    return 2;
  }
  const char *input = argv[optind], *output = argv[optind + 1];

  struct view_image picture;
  int exif = 0;
  if (read_jpeg(input, &picture, &exif) != 0) {
    return 1;
  }
  if (exif < 1 || exif > 8) {
    if (exif < 0) {
      (void)fprintf(stderr, "orvane-view: %s: no EXIF orientation; taking 1\n", input);
    } else {
      (void)fprintf(stderr, "orvane-view: %s: EXIF orientation %d is not 1 to 8; taking 1\n", input,
                    exif);
    }
    exif = 1;
  }

  const double picture_aspect = (double)picture.width / picture.height;
  const double target_aspect = has_target ? (double)target_width / target_height : 1;
  char *text = orvane_calculate(0, (use_gl ? lookup_to_degrees : points_to_degrees)[exif],
                                exif_mirror_mode[exif], false, fit, picture_aspect, target_aspect);
  double m[9];
  if (text == NULL || read_matrix(text, m) != 0) {
    (void)fprintf(stderr, "orvane-view: no matrix from the library (%s)\n",
                  text == NULL ? "no text" : text);
    free(text);
    free(picture.rgb);
    return 1;
  }
  free(text);

  /* Without a target the frame is the photo as displayed: M's first row
   * takes x from y after a quarter turn, and width and height change
   * places. */
  const bool quarter_turn = fabs(m[1]) > fabs(m[0]);
  struct view_image shown = {has_target     ? target_width
                             : quarter_turn ? picture.height
                                            : picture.width,
                             has_target     ? target_height
                             : quarter_turn ? picture.width
                                            : picture.height,
                             NULL};
  char error[300] = "";
  const int drawn = use_gl ? view_render_gl(&picture, m, &shown, error, sizeof error)
                           : view_render_cairo(&picture, m, &shown, error, sizeof error);
  free(picture.rgb);
  if (drawn != 0) {
    (void)fprintf(stderr, "orvane-view: %s\n", error);
    return 1;
  }
  const int written = write_output(output, &shown);
  free(shown.rgb);
  return written == 0 ? 0 : 1;
}
