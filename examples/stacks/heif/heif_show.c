/*
 * A HEIF or AVIF photo shown upright with libheif and cairo: decoded with
 * ignore_transformations (the stored pixels), the primary item's irot and
 * imir read from the file's boxes (libheif 1.15 hands them to no caller),
 * M from the library drawn by cairo (the points reading) and written as
 * PNG. With a frame of another shape, the picture is letterboxed.
 *   heif_show IN.heic OUT.png [WIDTHxHEIGHT]
 */
#include "calculate_in_c_locale.h" /* first: it asks for POSIX's locale functions */

#include <libheif/heif.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "cairo_points.h"
#include "heif_orientation.h"
#include "letterbox.h"
#include "orientation_call.h"

static uint32_t be(const unsigned char *p, int bytes) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) {
    value = value << 8 | p[i];
  }
  return value;
}

/* The body of the first box of this type among the boxes in [at, end), its
 * end in *body_end; NULL if there is none. */
static const unsigned char *box(const unsigned char *at, const unsigned char *end, const char *type,
                                const unsigned char **body_end) {
  while (at != NULL && end - at >= 8 && be(at, 4) >= 8 && be(at, 4) <= (uint32_t)(end - at)) {
    if (memcmp(at + 4, type, 4) == 0) {
      *body_end = at + be(at, 4);
      return at + 8;
    }
    at += be(at, 4);
  }
  return NULL;
}

/* The item's irot and imir, in the order its ipma associations list them,
 * from meta's iprp (ipco holds the properties, numbered from 1). Returns
 * how many, or -1 if the boxes are not whole. */
static int item_transforms(const unsigned char *file, size_t size, uint32_t item,
                           struct heif_transform t[8]) {
  const unsigned char *meta_end, *iprp_end, *ipco_end, *ipma_end;
  const unsigned char *meta = box(file, file + size, "meta", &meta_end);
  const unsigned char *iprp = meta ? box(meta + 4, meta_end, "iprp", &iprp_end) : NULL;
  const unsigned char *ipco = iprp ? box(iprp, iprp_end, "ipco", &ipco_end) : NULL;
  const unsigned char *ipma = iprp ? box(iprp, iprp_end, "ipma", &ipma_end) : NULL;
  if (ipco == NULL || ipma == NULL || ipma_end - ipma < 8) {
    return -1;
  }
  const int id_bytes = ipma[0] < 1 ? 2 : 4, index_bytes = (ipma[3] & 1) != 0 ? 2 : 1;
  const unsigned char *at = ipma + 8;
  int count = 0;
  for (uint32_t entry = be(ipma + 4, 4); entry > 0; --entry) {
    if (ipma_end - at < id_bytes + 1) {
      return -1;
    }
    const uint32_t id = be(at, id_bytes);
    const int associations = at[id_bytes];
    at += id_bytes + 1;
    if (ipma_end - at < (ptrdiff_t)associations * index_bytes) {
      return -1;
    }
    for (int i = 0; i < associations; ++i, at += index_bytes) {
      uint32_t index = be(at, index_bytes) & (index_bytes == 2 ? 0x7fff : 0x7f);
      const unsigned char *p = ipco; /* the index-th property's box */
      while (index > 1 && ipco_end - p >= 8 && be(p, 4) >= 8 &&
             be(p, 4) <= (uint32_t)(ipco_end - p)) {
        p += be(p, 4);
        --index;
      }
      if (id == item && index == 1 && ipco_end - p >= 9 && be(p, 4) >= 9 && count < 8 &&
          (memcmp(p + 4, "irot", 4) == 0 || memcmp(p + 4, "imir", 4) == 0)) {
        memcpy(t[count].type, p + 4, 4);
        t[count].type[4] = '\0';
        t[count++].value = p[8];
      }
    }
  }
  return count;
}

/* WIDTHxHEIGHT, each 1 to 65535; returns whether the text is one. */
static bool frame_size(const char *text, int *width, int *height) {
  char *end = NULL;
  const long w = strtol(text, &end, 10);
  const long h = *end == 'x' ? strtol(end + 1, &end, 10) : 0;
  *width = (int)w;
  *height = (int)h;
  return *end == '\0' && w >= 1 && h >= 1 && w <= 65535 && h <= 65535;
}

int main(int argc, char **argv) {
  int width = 0, height = 0;
  FILE *in = argc == 3 || argc == 4 ? fopen(argv[1], "rb") : NULL;
  static unsigned char file[1 << 24]; /* the whole file, up to 16 MiB */
  const size_t size = in != NULL ? fread(file, 1, sizeof file, in) : 0;
  if (in == NULL || size == sizeof file || (argc == 4 && !frame_size(argv[3], &width, &height))) {
    (void)fprintf(stderr, "usage: heif_show IN.heic OUT.png [WIDTHxHEIGHT], IN under 16 MiB\n");
    return 2;
  }
  (void)fclose(in);
  struct heif_context *context = heif_context_alloc();
  struct heif_image_handle *handle = NULL;
  struct heif_image *image = NULL;
  heif_item_id item = 0;
  struct heif_decoding_options *options = heif_decoding_options_alloc();
  options->ignore_transformations = 1; /* the stored pixels: the call turns them */
  if (heif_context_read_from_memory_without_copy(context, file, size, NULL).code != 0 ||
      heif_context_get_primary_image_ID(context, &item).code != 0 ||
      heif_context_get_primary_image_handle(context, &handle).code != 0 ||
      heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, options)
              .code != 0) {
    (void)fprintf(stderr, "heif_show: libheif cannot read or decode %s\n", argv[1]);
    return 1;
  }
  struct heif_transform t[8];
  char why[80] = "the file's boxes are not whole";
  const int count = item_transforms(file, size, item, t);
  const int value = count < 0 ? 0 : heif_orientation(t, count, why, sizeof why);
  if (value == 0) {
    (void)fprintf(stderr, "heif_show: %s\n", why);
    return 1;
  }
  /* The decoded image's size is the stored picture's. */
  const int w = heif_image_get_width(image, heif_channel_interleaved);
  const int h = heif_image_get_height(image, heif_channel_interleaved);
  int stride = 0;
  const uint8_t *rgb = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
  cairo_surface_t *picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  unsigned char *data = cairo_image_surface_get_data(picture);
  for (int y = 0; data != NULL && y < h; ++y) {
    const uint8_t *row = rgb + (size_t)y * (size_t)stride;
    uint32_t *out =
        (uint32_t *)(void *)(data + (size_t)y * (size_t)cairo_image_surface_get_stride(picture));
    for (size_t x = 0; x < (size_t)w; ++x) {
      out[x] = (uint32_t)row[3 * x] << 16 | (uint32_t)row[3 * x + 1] << 8 | row[3 * x + 2];
    }
  }
  cairo_surface_mark_dirty(picture);

  const struct orientation_call call = orientation_call(value, false, 0);
  const bool quarter = call.to_degrees == 90 || call.to_degrees == 270;
  if (argc == 3) { /* the upright size: 5 to 8 exchange width and height */
    width = quarter ? h : w;
    height = quarter ? w : h;
  }
  const struct frame_fit f = frame_fit(w, h, call.to_degrees, width, height, false, false);
  double m[9];
  if (data == NULL || calculate_in_c_locale(0, call.to_degrees, call.mirror_mode, false, f.fit,
                                            f.picture_aspect, f.target_aspect, m) != 0) {
    (void)fprintf(stderr, "heif_show: no picture or no matrix from the library\n");
    return 1;
  }
  cairo_surface_t *shown = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t *cr = cairo_create(shown);
  cairo_set_source_rgb(cr, 0, 0, 0); /* black where the picture does not reach */
  cairo_paint(cr);
  cairo_matrix_t matrix;
  points_matrix(&matrix, m, w, h, f.width, f.height); /* M spans the letterbox's box */
  cairo_translate(cr, f.x, f.y);
  cairo_transform(cr, &matrix);
  cairo_set_source_surface(cr, picture, 0, 0);
  cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD); /* no dark seam at the edges */
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_fill(cr);
  const cairo_status_t written = cairo_surface_write_to_png(shown, argv[2]);

  cairo_destroy(cr);
  cairo_surface_destroy(shown);
  cairo_surface_destroy(picture);
  heif_image_release(image);
  heif_image_handle_release(handle);
  heif_decoding_options_free(options);
  heif_context_free(context);
  return written == CAIRO_STATUS_SUCCESS ? 0 : 1;
}
