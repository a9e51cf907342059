/* orvane-view's output: what it shows, as a PNG that is either written
 * whole or not at all. */
#define _POSIX_C_SOURCE 200809L /* mkstemp, fchmod, fdopen */

#include <errno.h>
#include <png.h>
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "view.h"

/* A failed write is reported once, by view_write_png. */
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
  /* The fastest compression, one filter for every row: the PNG is for a
   * look or a test, and this writes a 1080p frame in about a third of the
   * time of zlib's default level, for a file about a third larger. */
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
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
int view_write_png(const char *path, const struct view_image *image) {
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
