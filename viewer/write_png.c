/* orvane-view's output: what it shows, as a PNG written into the output
 * path itself, which either holds the whole PNG or no PNG at all. */
#define _POSIX_C_SOURCE 200809L /* pwrite, ftruncate */

#include <errno.h>
#include <fcntl.h>
#include <png.h>
#include <setjmp.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "view.h"

/* The PNG as it is encoded, in memory, so that nothing is written to the
 * output before the whole file is known. */
struct png_buffer {
  unsigned char *bytes;
  size_t length;
  size_t capacity;
};

/* A failed write is reported once, by view_write_png. */
static void png_fail(png_structp png, png_const_charp message) {
  (void)message;
  png_longjmp(png, 1);
}

/* libpng's output, appended to the buffer; running out of memory fails the
 * encoding. */
static void png_append(png_structp png, png_bytep data, size_t length) {
  struct png_buffer *buffer = png_get_io_ptr(png);
  if (length > buffer->capacity - buffer->length) {
    size_t capacity = buffer->capacity == 0 ? 65536 : buffer->capacity;
    while (length > capacity - buffer->length) {
      if (capacity > SIZE_MAX / 2) {
        png_error(png, "too large");
      }
      capacity *= 2;
    }
    unsigned char *grown = realloc(buffer->bytes, capacity);
    if (grown == NULL) {
      png_error(png, "out of memory");
    }
    buffer->bytes = grown;
    buffer->capacity = capacity;
  }
  memcpy(buffer->bytes + buffer->length, data, length);
  buffer->length += length;
}

/* Nothing to flush: the buffer is written out whole afterwards. */
static void png_no_flush(png_structp png) { (void)png; }

static int encode_png(struct png_buffer *buffer, const struct view_image *image) {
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
  png_set_write_fn(png, buffer, png_append, png_no_flush);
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

/* Writes bytes [from, to) of the buffer at the same offsets in the file,
 * retrying short writes. */
static int write_at(int fd, const struct png_buffer *buffer, size_t from, size_t to) {
  while (from < to) {
    const ssize_t written = pwrite(fd, buffer->bytes + from, to - from, (off_t)from);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      if (written == 0) {
        errno = EIO;
      }
      return -1;
    }
    from += (size_t)written;
  }
  return 0;
}

/* The PNG is written into 'path' itself, never beside it: a thumbnail
 * service may create the output file and keep it open, or watch that very
 * file, so it has to be the same file afterwards, and a viewer killed on
 * the way must leave no other file behind. The file is emptied first, then
 * everything but the PNG signature is written, and the eight signature
 * bytes last: until the run has written every byte, a reader finds a file
 * that starts with zeros, which no PNG reader accepts. A failure empties
 * the file again, and removes it if this run created it. */
int view_write_png(const char *path, const struct view_image *image) {
  struct png_buffer buffer = {NULL, 0, 0};
  if (encode_png(&buffer, image) != 0 || buffer.length <= 8) {
    (void)fprintf(stderr, "orvane-view: cannot encode the PNG for %s\n", path);
    free(buffer.bytes);
    return -1;
  }
  bool created = true;
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0 && errno == EEXIST) {
    created = false;
    fd = open(path, O_WRONLY | O_CLOEXEC);
  }
  if (fd < 0) {
    (void)fprintf(stderr, "orvane-view: cannot write %s: %s\n", path, strerror(errno));
    free(buffer.bytes);
    return -1;
  }
  int status = 0;
  if (ftruncate(fd, 0) != 0 || write_at(fd, &buffer, 8, buffer.length) != 0 ||
      write_at(fd, &buffer, 0, 8) != 0) {
    status = -1;
    /* Whatever was written is no PNG; leave none of it. */
    const int saved = errno;
    if (ftruncate(fd, 0) != 0) {
      /* Still without its signature at the start: no reader takes it. */
    }
    errno = saved;
  }
  if (close(fd) != 0 && status == 0) {
    status = -1;
  }
  if (status != 0) {
    (void)fprintf(stderr, "orvane-view: writing %s failed: %s\n", path, strerror(errno));
    if (created) {
      (void)unlink(path);
    }
  }
  free(buffer.bytes);
  return status;
}
