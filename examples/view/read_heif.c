/*
 * orvane-view's HEIF and AVIF input: the primary image decoded by libheif as
 * stored, its transformations left out, and the orientation that its irot
 * and imir properties ask for, in the order of its property associations.
 * The EXIF block a HEIF may carry is never read: its orientation is
 * informative only, and applying it as well turns the photo twice.
 */
#include <errno.h>
#include <libheif/heif.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "view.h"

/* heif_orientation(), from the guide. */
#include "heif_orientation.h"

/* A photo is read whole into memory; larger files are refused. */
enum { heif_max_file = 256 << 20 };

int view_is_heif(const char *path, bool *heif) {
  FILE *in = fopen(path, "rb");
  if (in == NULL) {
    (void)fprintf(stderr, "orvane-view: cannot open %s: %s\n", path, strerror(errno));
    return -1;
  }
  /* libheif's own test of the ftyp box's brands: HEIF and AVIF alike. */
  uint8_t start[64];
  const size_t got = fread(start, 1, sizeof start, in);
  (void)fclose(in);
  const enum heif_filetype_result kind = heif_check_filetype(start, (int)got);
  *heif = kind == heif_filetype_yes_supported || kind == heif_filetype_yes_unsupported;
  return 0;
}

static uint32_t be32(const uint8_t *p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

/* A box inside [at, end): its type and its payload's bounds. */
struct box {
  char type[5];
  const uint8_t *payload;
  const uint8_t *end;
};

/* The next box at *at, or false at the end or where it does not fit. */
static bool next_box(const uint8_t **at, const uint8_t *end, struct box *box) {
  if (end - *at < 8) {
    return false;
  }
  uint64_t size = be32(*at);
  size_t header = 8;
  if (size == 1 && end - *at >= 16) {
    size = (uint64_t)be32(*at + 8) << 32 | be32(*at + 12);
    header = 16;
  } else if (size == 0) {
    size = (uint64_t)(end - *at);
  }
  if (size < header || size > (uint64_t)(end - *at)) {
    return false;
  }
  memcpy(box->type, *at + 4, 4);
  box->type[4] = '\0';
  box->payload = *at + header;
  box->end = *at + size;
  *at = box->end;
  return true;
}

static bool find_box(const uint8_t *at, const uint8_t *end, const char *type, struct box *box) {
  while (next_box(&at, end, box)) {
    if (strcmp(box->type, type) == 0) {
      return true;
    }
  }
  return false;
}

enum { heif_max_transforms = 16 };

/* The irot and imir properties associated with item 'item', in the order
 * of its associations: meta (a full box) holds iprp, which holds the
 * properties (ipco, numbered from 1) and their associations (ipma). */
static int item_transforms(const uint8_t *file, size_t size, uint32_t item,
                           struct heif_transform *out, int *count, char *why, size_t why_size) {
  struct box meta, iprp, ipco, ipma;
  *count = 0;
  if (!find_box(file, file + size, "meta", &meta) || meta.end - meta.payload < 4 ||
      !find_box(meta.payload + 4, meta.end, "iprp", &iprp) ||
      !find_box(iprp.payload, iprp.end, "ipco", &ipco)) {
    return 0; /* no properties at all: nothing turns it */
  }
  const uint8_t *scan = iprp.payload;
  while (next_box(&scan, iprp.end, &ipma)) {
    if (strcmp(ipma.type, "ipma") != 0) {
      continue;
    }
    const uint8_t *p = ipma.payload;
    if (ipma.end - p < 8) {
      (void)snprintf(why, why_size, "ipma box is cut short");
      return -1;
    }
    const int version = p[0];
    const bool wide_index = (p[3] & 1) != 0;
    uint32_t entries = be32(p + 4);
    p += 8;
    for (; entries > 0; --entries) {
      const ptrdiff_t id_size = version < 1 ? 2 : 4;
      if (ipma.end - p < id_size + 1) {
        (void)snprintf(why, why_size, "ipma box is cut short");
        return -1;
      }
      const uint32_t id = version < 1 ? (uint32_t)p[0] << 8 | p[1] : be32(p);
      const int associations = p[id_size];
      p += id_size + 1;
      if (ipma.end - p < (ptrdiff_t)associations * (wide_index ? 2 : 1)) {
        (void)snprintf(why, why_size, "ipma box is cut short");
        return -1;
      }
      for (int i = 0; i < associations; ++i, p += wide_index ? 2 : 1) {
        const unsigned index = wide_index ? ((unsigned)p[0] << 8 | p[1]) & 0x7fff : p[0] & 0x7fu;
        if (id != item || index == 0) {
          continue;
        }
        struct box property = {{0}, NULL, NULL};
        const uint8_t *at = ipco.payload;
        for (unsigned n = 0; n < index; ++n) {
          if (!next_box(&at, ipco.end, &property)) {
            (void)snprintf(why, why_size, "property %u is not in the ipco box", index);
            return -1;
          }
        }
        const bool irot = strcmp(property.type, "irot") == 0,
                   imir = strcmp(property.type, "imir") == 0;
        if (strcmp(property.type, "clap") == 0) {
          (void)snprintf(why, why_size, "a clean aperture (clap) is not shown");
          return -1;
        }
        if (!irot && !imir) {
          continue;
        }
        if (property.end - property.payload != 1) {
          (void)snprintf(why, why_size, "%s box holds %d bytes, not 1", property.type,
                         (int)(property.end - property.payload));
          return -1;
        }
        if (*count == heif_max_transforms) {
          (void)snprintf(why, why_size, "more than %d irot and imir properties",
                         heif_max_transforms);
          return -1;
        }
        memcpy(out[*count].type, property.type, 5);
        out[*count].value = property.payload[0];
        ++*count;
      }
    }
  }
  return 0;
}

/* libheif's message, without the line ending some of them carry. */
static void refuse(const char *path, const char *message) {
  int length = (int)strlen(message);
  while (length > 0 && (message[length - 1] == '\n' || message[length - 1] == ' ')) {
    --length;
  }
  (void)fprintf(stderr, "orvane-view: %s: not a readable HEIF: %.*s\n", path, length, message);
}

static uint8_t *read_file(const char *path, size_t *size) {
  FILE *in = fopen(path, "rb");
  if (in == NULL) {
    (void)fprintf(stderr, "orvane-view: cannot open %s: %s\n", path, strerror(errno));
    return NULL;
  }
  uint8_t *bytes = malloc(heif_max_file);
  *size = bytes == NULL ? 0 : fread(bytes, 1, heif_max_file, in);
  const bool too_big = bytes != NULL && *size == heif_max_file && fgetc(in) != EOF;
  (void)fclose(in);
  if (bytes == NULL || too_big) {
    (void)fprintf(stderr, "orvane-view: %s: %s\n", path,
                  bytes == NULL ? "out of memory" : "larger than 256 MiB");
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
  struct heif_transform transforms[heif_max_transforms];
  int count = 0;
  if (item_transforms(file, size, primary, transforms, &count, why, sizeof why) != 0 ||
      (*orientation = heif_orientation(transforms, count, why, sizeof why)) == 0) {
    (void)fprintf(stderr, "orvane-view: %s: %s\n", path, why);
    goto done;
  }
  /* The stored size, checked before anything is decoded. ispe should be
   * the stored size, but libheif's own encoder writes the turned one; the
   * limit is the same on both sides, and the decoded image's size is the
   * one trusted. */
  const int width = heif_image_handle_get_ispe_width(handle),
            height = heif_image_handle_get_ispe_height(handle);
  if (width < 1 || height < 1 || width > view_max_side || height > view_max_side) {
    (void)fprintf(stderr, "orvane-view: %s: %dx%d is larger than %dx%d\n", path, width, height,
                  view_max_side, view_max_side);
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
  picture->width = heif_image_get_width(decoded, heif_channel_interleaved);
  picture->height = heif_image_get_height(decoded, heif_channel_interleaved);
  /* ispe's size, or after a quarter turn that size exchanged. */
  const bool quarter = *orientation >= 5;
  if (rows == NULL || !((picture->width == width && picture->height == height) ||
                        (quarter && picture->width == height && picture->height == width))) {
    (void)fprintf(stderr, "orvane-view: %s: decoded %dx%d, but the file says %dx%d\n", path,
                  picture->width, picture->height, width, height);
    goto done;
  }
  const size_t row_size = (size_t)picture->width * 3;
  picture->rgb = malloc(row_size * (size_t)picture->height);
  if (picture->rgb == NULL) {
    (void)fprintf(stderr, "orvane-view: %s: out of memory\n", path);
    goto done;
  }
  for (int y = 0; y < picture->height; ++y) {
    memcpy(picture->rgb + row_size * (size_t)y, rows + (size_t)stride * (size_t)y, row_size);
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
