/*
 * orvane-view's HEIF and AVIF input: the primary image decoded by libheif as
 * stored, its transformations left out, cropped by its clean apertures
 * (clap), and the orientation that its irot and imir properties ask for,
 * all in the order of its property associations. The EXIF block a HEIF may
 * carry is never read: its orientation is informative only, and applying
 * it as well turns the photo twice.
 */
#define _POSIX_C_SOURCE 200809L /* fileno, fstat */

#include <errno.h>
#include <libheif/heif.h>
#include <limits.h>
#include <math.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "view.h"

#include "heif_boxes.h"

/* A photo is read whole into memory; larger files are refused. */
enum { heif_max_file = 256 << 20 };

int view_is_heif(const char *path, bool *heif) {
  FILE *in = fopen(path, "rb");
  if (in == NULL) {
    (void)fprintf(stderr, "orvane-view: cannot open %s: %s\n", path, strerror(errno));
    return -1;
  }
  /* libheif's own test of the ftyp box's brands: HEIF and AVIF alike. */
  uint8_t start[256];
  const size_t got = fread(start, 1, sizeof start, in);
  (void)fclose(in);
  const enum heif_filetype_result kind = heif_check_filetype(start, (int)got);
  *heif = kind == heif_filetype_yes_supported || kind == heif_filetype_yes_unsupported;
  /* libheif 1.15 says "maybe" for the major brand mif1 (heic, avif, msf1
   * and the like get a yes): a still image of any coding, which its items
   * name for libheif. It is a HEIF whatever its compatible brands. */
  *heif = *heif || (kind == heif_filetype_maybe && got >= 12 &&
                    heif_read_main_brand(start, (int)got) == heif_fourcc_to_brand("mif1"));
  return 0;
}

/* The longest side of a thumbnail wanted, 0 for the picture itself: set
 * by main.c before the read, since the photo readers share one signature. */
static int heif_thumbnail_wanted = 0;

void view_heif_thumbnail_size(int size) { heif_thumbnail_wanted = size; }

/* The longest side that item 'item' shows, its ispe cropped by its clean
 * apertures, or 0 where its properties cannot say. */
static long shown_longest_side(const uint8_t *file, size_t size, uint32_t item,
                               const struct heif_image_handle *handle) {
  struct heif_step steps[heif_max_transforms];
  int count = 0;
  char why[200];
  struct region r = {0, 0, heif_image_handle_get_ispe_width(handle),
                     heif_image_handle_get_ispe_height(handle)};
  if (r.right < 1 || r.bottom < 1 ||
      item_transforms(file, size, item, steps, &count, why, sizeof why) != 0 ||
      steps_to_view(steps, count, &r, why, sizeof why) == 0) {
    return 0;
  }
  return r.right - r.left > r.bottom - r.top ? r.right - r.left : r.bottom - r.top;
}

/* For a thumbnail, the smallest of the primary image's own thumbnails
 * (thmb) whose longest side, as its own properties crop it, is at least
 * the one wanted: decoding it is far cheaper than the primary image, and
 * its irot, imir and clap are its own. *handle and *item are replaced by
 * its handle and ID; they are left as they are where none will do. */
static void take_thumbnail(const uint8_t *file, size_t size, struct heif_image_handle **handle,
                           heif_item_id *item) {
  enum { most = 8 };
  heif_item_id ids[most];
  const int count = heif_thumbnail_wanted < 1
                        ? 0
                        : heif_image_handle_get_list_of_thumbnail_IDs(*handle, ids, most);
  struct heif_image_handle *best = NULL;
  heif_item_id best_id = 0;
  long best_side = 0;
  for (int i = 0; i < count; ++i) {
    struct heif_image_handle *thumbnail = NULL;
    if (heif_image_handle_get_thumbnail(*handle, ids[i], &thumbnail).code != heif_error_Ok) {
      continue;
    }
    const long side = shown_longest_side(file, size, ids[i], thumbnail);
    if (side >= heif_thumbnail_wanted && (best == NULL || side < best_side)) {
      heif_image_handle_release(best);
      best = thumbnail;
      best_id = ids[i];
      best_side = side;
    } else {
      heif_image_handle_release(thumbnail);
    }
  }
  if (best != NULL) {
    heif_image_handle_release(*handle);
    *handle = best;
    *item = best_id;
  }
}

/* libheif's message, without the line ending some of them carry. */
static void refuse(const char *path, const char *message) {
  int length = (int)strlen(message);
  while (length > 0 && (message[length - 1] == '\n' || message[length - 1] == ' ')) {
    --length;
  }
  (void)fprintf(stderr, "orvane-view: %s: not a readable HEIF: %.*s\n", path, length, message);
}

/* The whole file, in memory of its own size (fstat's), so that a small
 * photo is read under a sandbox's memory limit. */
static uint8_t *read_file(const char *path, size_t *size) {
  FILE *in = fopen(path, "rb");
  if (in == NULL) {
    (void)fprintf(stderr, "orvane-view: cannot open %s: %s\n", path, strerror(errno));
    return NULL;
  }
  struct stat about;
  const char *why = NULL;
  uint8_t *bytes = NULL;
  if (fstat(fileno(in), &about) != 0) {
    why = strerror(errno);
  } else if (!S_ISREG(about.st_mode)) {
    why = "not a regular file";
  } else if (about.st_size > heif_max_file) {
    why = "larger than 256 MiB";
  } else if ((bytes = malloc(about.st_size > 0 ? (size_t)about.st_size : 1)) == NULL) {
    why = "out of memory";
  } else if ((*size = fread(bytes, 1, (size_t)about.st_size, in)) != (size_t)about.st_size) {
    why = ferror(in) ? strerror(errno) : "shorter than when it was opened";
  }
  (void)fclose(in);
  if (why != NULL) {
    (void)fprintf(stderr, "orvane-view: %s: %s\n", path, why);
    free(bytes);
    return NULL;
  }
  return bytes;
}

int view_read_heif(const char *path, struct view_image *picture, int *orientation) {
  size_t size = 0;
  uint8_t *file = read_file(path, &size);
  if (file == NULL) {
    return -1;
  }
  picture->rgb = NULL;
  struct heif_context *context = heif_context_alloc();
  struct heif_image_handle *handle = NULL;
  struct heif_image *decoded = NULL;
  struct heif_decoding_options *options = NULL;
  char why[200] = "";
  int status = -1;
  heif_item_id primary = 0;
  hide_auxiliary_images(file, size);
  struct heif_error error = heif_context_read_from_memory_without_copy(context, file, size, NULL);
  if (error.code == heif_error_Ok) {
    error = heif_context_get_primary_image_ID(context, &primary);
  }
  if (error.code == heif_error_Ok) {
    error = heif_context_get_primary_image_handle(context, &handle);
  }
  if (error.code != heif_error_Ok) {
    refuse(path, error.message);
    goto done;
  }
  /* From here on 'primary' is the item shown, which may be a thumbnail. */
  take_thumbnail(file, size, &handle, &primary);
  /* The stored size, before any turn or crop, checked before anything is
   * decoded. libheif gives 0 where the image has no ispe; a grid's own
   * data gives its size then. */
  int width = heif_image_handle_get_ispe_width(handle),
      height = heif_image_handle_get_ispe_height(handle);
  if ((width < 1 || height < 1) && !heif_grid_size(file, size, primary, &width, &height)) {
    (void)fprintf(stderr,
                  "orvane-view: %s: the primary image has no size: no image spatial extents "
                  "(ispe) property\n",
                  path);
    goto done;
  }
  if (width > view_max_photo_side || height > view_max_photo_side) {
    (void)fprintf(stderr, "orvane-view: %s: %dx%d is larger than %dx%d%s\n", path, width, height,
                  view_max_photo_side, view_max_photo_side, view_max_photo_reason);
    goto done;
  }
  /* Far more pixels than the file could hold are refused before libheif
   * spends the memory. */
  if (heif_within_budget(file, size, primary, why, sizeof why) != 0) {
    (void)fprintf(stderr, "orvane-view: %s: %s\n", path, why);
    goto done;
  }
  struct heif_step steps[heif_max_transforms];
  int count = 0;
  /* A value that is not allowed is refused before anything is decoded;
   * the crops need the stored size, which the decode gives. */
  if (item_transforms(file, size, primary, steps, &count, why, sizeof why) != 0 ||
      (*orientation = steps_to_view(steps, count, NULL, why, sizeof why)) == 0) {
    (void)fprintf(stderr, "orvane-view: %s: %s\n", path, why);
    goto done;
  }
  options = heif_decoding_options_alloc();
  options->ignore_transformations = 1;
  error = heif_decode_image(handle, &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                            options);
  if (error.code != heif_error_Ok) {
    refuse(path, error.message);
    goto done;
  }
  int stride = 0;
  const uint8_t *rows = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
  const int decoded_width = heif_image_get_width(decoded, heif_channel_interleaved),
            decoded_height = heif_image_get_height(decoded, heif_channel_interleaved);
  /* libheif 1.15's own encoder writes ispe at the turned size where it
   * writes a quarter turn; the stored size is the decoded one. */
  const bool turned_ispe = *orientation >= 5 && decoded_width == height && decoded_height == width;
  if (rows == NULL || ((decoded_width != width || decoded_height != height) && !turned_ispe)) {
    (void)fprintf(stderr, "orvane-view: %s: decoded %dx%d, but the file says %dx%d\n", path,
                  decoded_width, decoded_height, width, height);
    goto done;
  }
  struct region shown = {0, 0, decoded_width, decoded_height};
  if (steps_to_view(steps, count, &shown, why, sizeof why) == 0) {
    (void)fprintf(stderr, "orvane-view: %s: %s\n", path, why);
    goto done;
  }
  /* What the clean apertures leave of it. */
  picture->width = (int)(shown.right - shown.left);
  picture->height = (int)(shown.bottom - shown.top);
  const size_t row_size = (size_t)picture->width * 3;
  picture->rgb = malloc(row_size * (size_t)picture->height);
  if (picture->rgb == NULL) {
    (void)fprintf(stderr, "orvane-view: %s: out of memory\n", path);
    goto done;
  }
  for (int y = 0; y < picture->height; ++y) {
    memcpy(picture->rgb + row_size * (size_t)y,
           rows + (size_t)stride * (size_t)(shown.top + y) + (size_t)shown.left * 3, row_size);
  }
  status = 0;
done:
  heif_decoding_options_free(options);
  heif_image_release(decoded);
  heif_image_handle_release(handle);
  heif_context_free(context);
  free(file);
  return status;
}
