/* orvane-view's JPEG input: the photo decoded to RGB, and its EXIF
 * orientation. */

/* jpeglib.h uses FILE and size_t without including their headers. */
#include <stddef.h>
#include <stdio.h>

#include <errno.h>
#include <jpeglib.h>
#include <libexif/exif-data.h>
#include <setjmp.h>
#include <stdlib.h>
#include <string.h>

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

/* Decodes 'path' into RGB and reads its EXIF orientation (-1 if none). */
int view_read_jpeg(const char *path, struct view_image *picture, int *orientation) {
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
  if (cinfo.image_width > view_max_photo_side || cinfo.image_height > view_max_photo_side) {
    (void)fprintf(stderr, "orvane-view: %s: %ux%u is larger than %dx%d%s\n", path,
                  (unsigned)cinfo.image_width, (unsigned)cinfo.image_height, view_max_photo_side,
                  view_max_photo_side, view_max_photo_reason);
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
