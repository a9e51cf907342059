/* orvane-view's JPEG input: the photo decoded to RGB, and its EXIF
 * orientation; for a thumbnail, decoded at the smallest of libjpeg's DCT
 * scales that still holds it. */
#define _POSIX_C_SOURCE 200809L /* fileno */

/* jpeglib.h uses FILE and size_t without including their headers. */
#include <stddef.h>
#include <stdio.h>

#include <errno.h>
#include <jpeglib.h>
#include <libexif/exif-data.h>
#include <setjmp.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "view.h"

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

/* The smallest of libjpeg's scales, n/8 for n from 1 to 8, at which the
 * longest side is still 'size' or more: a thumbnail made from it is as
 * sharp as one made from the whole picture, for a fraction of the memory
 * and of the inverse DCT's work. libjpeg rounds a scaled side up. */
static unsigned int thumbnail_scale(unsigned int longest, int size) {
  unsigned int n = 1;
  while (n < 8 && ((unsigned long long)longest * n + 7) / 8 < (unsigned long long)size) {
    ++n;
  }
  return n;
}

/* Output rows per iMCU row, the unit the decoder codes a picture in. */
static JDIMENSION imcu_rows(j_decompress_ptr cinfo) {
  return (JDIMENSION)(cinfo->max_v_samp_factor * cinfo->min_DCT_scaled_size);
}

/* Hitting a marker inside arithmetic-coded data is legal: the decoder goes
 * on with zeros, and the coder leaves trailing zeros out. A scan cut short
 * and closed with EOI therefore decodes without a warning, the rest of the
 * picture made up from those zeros. Where a sound scan's data ends before
 * its last iMCU row, what follows cost next to nothing to code: every
 * block as the one before it (one colour), or every row of blocks as the
 * row before it (a gradient across, a texture that repeats). So once the
 * data has ended (the marker seen) before the last row, the output row from
 * which all is decoded from zeros, one iMCU row on for the upsampling's
 * context; output_height if the data lasted. */
static JDIMENSION zero_filled_from(j_decompress_ptr cinfo) {
  if (!cinfo->arith_code || cinfo->progressive_mode || cinfo->unread_marker == 0 ||
      cinfo->input_iMCU_row >= cinfo->total_iMCU_rows) {
    return cinfo->output_height;
  }
  const unsigned long long row =
      (unsigned long long)(cinfo->input_iMCU_row + 1) * (unsigned long long)imcu_rows(cinfo);
  return row < cinfo->output_height ? (JDIMENSION)row : cinfo->output_height;
}

/* Whether every row from 'from' on is the row 'period' rows above it
 * ('from' is at least 'period'). */
static bool repeats_from(const struct view_image *picture, JDIMENSION from, JDIMENSION period) {
  const size_t row_size = (size_t)picture->width * 3;
  for (size_t y = from; y < (size_t)picture->height; ++y) {
    if (memcmp(picture->rgb + row_size * y, picture->rgb + row_size * (y - period), row_size) !=
        0) {
      return false;
    }
  }
  return true;
}

/* Decodes 'path' into RGB and reads its EXIF orientation (-1 if none);
 * with 'size' above 0, at the smallest DCT scale whose longest side is
 * still 'size' or more. A picture that its file could not plausibly hold
 * is refused before any memory is spent on it. */
int view_read_jpeg(const char *path, int size, struct view_image *picture, int *orientation) {
  FILE *in = fopen(path, "rb");
  if (in == NULL) {
    (void)fprintf(stderr, "orvane-view: cannot open %s: %s\n", path, strerror(errno));
    return -1;
  }
  struct stat file;
  if (fstat(fileno(in), &file) != 0) {
    (void)fprintf(stderr, "orvane-view: cannot read %s: %s\n", path, strerror(errno));
    (void)fclose(in);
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
  if (cinfo.image_width > view_max_photo_side || cinfo.image_height > view_max_photo_side) {
    (void)fprintf(stderr, "orvane-view: %s: %ux%u is larger than %dx%d%s\n", path,
                  (unsigned)cinfo.image_width, (unsigned)cinfo.image_height, view_max_photo_side,
                  view_max_photo_side, view_max_photo_reason);
    jpeg_destroy_decompress(&cinfo);
    (void)fclose(in);
    return -1;
  }
  const unsigned long long pixels =
      (unsigned long long)cinfo.image_width * (unsigned long long)cinfo.image_height;
  if (pixels > (unsigned long long)file.st_size * VIEW_PIXELS_PER_BYTE) {
    (void)fprintf(stderr,
                  "orvane-view: %s: a %ux%u picture cannot be held in %lld bytes (at most %d "
                  "pixels a byte); refusing\n",
                  path, (unsigned)cinfo.image_width, (unsigned)cinfo.image_height,
                  (long long)file.st_size, VIEW_PIXELS_PER_BYTE);
    jpeg_destroy_decompress(&cinfo);
    (void)fclose(in);
    return -1;
  }
  *orientation = exif_orientation(&cinfo);
  cinfo.out_color_space = JCS_RGB;
  if (size > 0) {
    cinfo.scale_num = thumbnail_scale(
        cinfo.image_width > cinfo.image_height ? cinfo.image_width : cinfo.image_height, size);
    cinfo.scale_denom = 8;
  }
  (void)jpeg_start_decompress(&cinfo);
  picture->width = (int)cinfo.output_width;
  picture->height = (int)cinfo.output_height;
  const size_t row_size = (size_t)picture->width * 3;
  picture->rgb = malloc(row_size * (size_t)picture->height);
  if (picture->rgb == NULL) {
    (void)snprintf(failure.message, sizeof failure.message, "out of memory");
    longjmp(failure.back, 1);
  }
  JDIMENSION zero_filled = cinfo.output_height;
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = picture->rgb + row_size * cinfo.output_scanline;
    (void)jpeg_read_scanlines(&cinfo, &row, 1);
    if (zero_filled == cinfo.output_height) {
      zero_filled = zero_filled_from(&cinfo);
    }
  }
  if (!repeats_from(picture, zero_filled, imcu_rows(&cinfo))) {
    (void)snprintf(failure.message, sizeof failure.message,
                   "its arithmetic-coded data ends before the picture does");
    longjmp(failure.back, 1);
  }
  (void)jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  (void)fclose(in);
  return 0;
}
