/*
 * orvane-view's HEIF and AVIF input: the primary image decoded by libheif as
 * stored, its transformations left out, cropped by its clean apertures
 * (clap), and the orientation that its irot and imir properties ask for,
 * all in the order of its property associations. The EXIF block a HEIF may
 * carry is never read: its orientation is informative only, and applying
 * it as well turns the photo twice.
 */
#include <errno.h>
#include <libheif/heif.h>
#include <limits.h>
#include <math.h>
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

/* A transformative property of the item, in association order: irot and
 * imir (as heif_orientation() takes them), or a clean aperture, "clap",
 * whose eight numbers (width, height, horizontal and vertical offset of the
 * crop's centre from the picture's, each a numerator and a denominator)
 * are kept beside it. */
struct heif_step {
  struct heif_transform transform;
  int32_t clap[8];
};

static int32_t be32_signed(const uint8_t *p) {
  const uint32_t u = be32(p);
  return u <= INT32_MAX ? (int32_t)u : (int32_t)(u - INT32_MAX - 1) + INT32_MIN;
}

/* The irot, imir and clap properties associated with item 'item', in the
 * order of its associations: meta (a full box) holds iprp, which holds the
 * properties (ipco, numbered from 1) and their associations (ipma). */
static int item_transforms(const uint8_t *file, size_t size, uint32_t item, struct heif_step *out,
                           int *count, char *why, size_t why_size) {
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
                   imir = strcmp(property.type, "imir") == 0,
                   clap = strcmp(property.type, "clap") == 0;
        if (!irot && !imir && !clap) {
          continue;
        }
        const ptrdiff_t length = property.end - property.payload;
        if (length != (clap ? 32 : 1)) {
          (void)snprintf(why, why_size, "%s box holds %d bytes, not %d", property.type, (int)length,
                         clap ? 32 : 1);
          return -1;
        }
        if (*count == heif_max_transforms) {
          (void)snprintf(why, why_size, "more than %d irot, imir and clap properties",
                         heif_max_transforms);
          return -1;
        }
        struct heif_step *step = &out[*count];
        memcpy(step->transform.type, property.type, 5);
        step->transform.value = clap ? 0 : property.payload[0];
        for (size_t k = 0; k < 8; ++k) {
          step->clap[k] = clap ? be32_signed(property.payload + 4 * k) : 0;
        }
        ++*count;
      }
    }
  }
  return 0;
}

/* A part of the stored picture: columns [left, right), rows [top, bottom). */
struct region {
  long left, top, right, bottom;
};

/* The display map (x' = a x + b y, y' = c x + d y, y down, centred) of each
 * orientation, as heif_orientation() reads it off. */
static const int display_map[9][4] = {
    {0, 0, 0, 0}, {1, 0, 0, 1},  {-1, 0, 0, 1},  {-1, 0, 0, -1}, {1, 0, 0, -1},
    {0, 1, 1, 0}, {0, -1, 1, 0}, {0, -1, -1, 0}, {0, 1, -1, 0},
};

/* The crop that a clean aperture makes, in the place it has among the
 * transformations: it is given on the picture as the properties before it
 * have left it (cropped and turned so far), and taken back to the stored
 * picture, which alone is decoded. Whatever follows a crop turns only what
 * is left, so the orientation of the whole list still holds for it. */
static int apply_clap(const int32_t clap[8], int orientation, struct region *r, char *why,
                      size_t why_size) {
  const int *m = display_map[orientation];
  const bool quarter = m[1] != 0;
  const double stored_w = (double)(r->right - r->left), stored_h = (double)(r->bottom - r->top);
  const double shown_w = quarter ? stored_h : stored_w, shown_h = quarter ? stored_w : stored_h;
  for (int k = 1; k < 8; k += 2) {
    if (clap[k] <= 0) {
      (void)snprintf(why, why_size, "clean aperture (clap) has a denominator of %d", (int)clap[k]);
      return -1;
    }
  }
  const double width = (double)clap[0] / clap[1], height = (double)clap[2] / clap[3];
  /* The offsets move the crop's centre from the picture's. 'left' and
   * 'top' are the centres of its first column and row, which need not be
   * whole. Where they are not, the crop is placed as libheif 1.15
   * (heif-convert) places it, measured on such crops: its size rounded to
   * the nearest, its first column rounded down and its first row to the
   * nearest, half up. A centred 1001x751 of 1002x752 keeps the left column
   * and the bottom row. */
  const double left = (double)clap[4] / clap[5] + (shown_w - width) / 2,
               top = (double)clap[6] / clap[7] + (shown_h - height) / 2;
  const double x0 = floor(left), x1 = x0 + floor(width + 0.5), y0 = floor(top + 0.5),
               y1 = y0 + floor(height + 0.5);
  if (x0 < 0 || y0 < 0 || x1 > shown_w || y1 > shown_h || x1 <= x0 || y1 <= y0) {
    (void)snprintf(why, why_size,
                   "clean aperture (clap) of %gx%g from (%g, %g) does not lie within the "
                   "%gx%g picture",
                   width, height, left, top, shown_w, shown_h);
    return -1;
  }
  /* Two corners, centred, taken back by D's inverse (its transpose) to the
   * stored picture: x = a u + c v, y = b u + d v. */
  double x[2], y[2];
  for (int i = 0; i < 2; ++i) {
    const double u = (i == 0 ? x0 : x1) - shown_w / 2, v = (i == 0 ? y0 : y1) - shown_h / 2;
    x[i] = m[0] * u + m[2] * v + stored_w / 2;
    y[i] = m[1] * u + m[3] * v + stored_h / 2;
  }
  const long left_edge = r->left, top_edge = r->top;
  r->left = left_edge + (long)fmin(x[0], x[1]);
  r->right = left_edge + (long)fmax(x[0], x[1]);
  r->top = top_edge + (long)fmin(y[0], y[1]);
  r->bottom = top_edge + (long)fmax(y[0], y[1]);
  return 0;
}

/* The orientation of the irot and imir among the first 'count' steps, and
 * the part of the stored picture that the clean apertures among them
 * leave (none looked at if 'r' is NULL); 0 with a reason in 'why' for a
 * value that is not allowed. */
static int steps_to_view(const struct heif_step *steps, int count, struct region *r, char *why,
                         size_t why_size) {
  struct heif_transform turns[heif_max_transforms];
  int turn_count = 0;
  for (int i = 0; i < count; ++i) {
    if (strcmp(steps[i].transform.type, "clap") != 0) {
      turns[turn_count++] = steps[i].transform;
      continue;
    }
    if (r == NULL) {
      continue;
    }
    const int so_far = heif_orientation(turns, turn_count, why, why_size);
    if (so_far == 0 || apply_clap(steps[i].clap, so_far, r, why, why_size) != 0) {
      return 0;
    }
  }
  return heif_orientation(turns, turn_count, why, why_size);
}

/* libheif 1.15 turns an alpha (or depth) image by its own irot even with
 * ignore_transformations, and then cannot set it beside the stored
 * picture ("Unsupported color conversion"). The viewer shows no alpha:
 * the auxiliary images' references (auxl, in iref) are renamed in the
 * bytes libheif reads, so that it leaves them alone. */
static void hide_auxiliary_images(uint8_t *file, size_t size) {
  struct box meta, iref, reference;
  if (!find_box(file, file + size, "meta", &meta) || meta.end - meta.payload < 4 ||
      !find_box(meta.payload + 4, meta.end, "iref", &iref) || iref.end - iref.payload < 4) {
    return;
  }
  const uint8_t *at = iref.payload + 4; /* a full box */
  for (const uint8_t *start = at; next_box(&at, iref.end, &reference); start = at) {
    if (strcmp(reference.type, "auxl") == 0) {
      /* The type's last letter, in the file's own bytes. */
      file[start - file + 7] = 'L';
    }
  }
}

/* Big-endian fields read in turn from [at, end); 'ok' turns false, and
 * stays so, at the first that does not fit. */
struct fields {
  const uint8_t *at, *end;
  bool ok;
};

static uint64_t take(struct fields *f, int bytes) {
  if (!f->ok || f->end - f->at < bytes) {
    f->ok = false;
    return 0;
  }
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) {
    value = value << 8 | *f->at++;
  }
  return value;
}

/* Whether item 'item' is a grid: its infe (version 2 or 3, in iinf) names
 * the type "grid". */
static bool item_is_grid(const struct box *meta, uint32_t item) {
  struct box iinf, infe;
  if (!find_box(meta->payload + 4, meta->end, "iinf", &iinf) || iinf.end - iinf.payload < 8) {
    return false;
  }
  const uint8_t *at = iinf.payload + (iinf.payload[0] == 0 ? 6 : 8); /* full box, count */
  while (find_box(at, iinf.end, "infe", &infe)) {
    at = infe.end;
    struct fields f = {infe.payload, infe.end, true};
    const int version = (int)(take(&f, 4) >> 24);
    const uint64_t id = take(&f, version == 2 ? 2 : 4);
    (void)take(&f, 2); /* item_protection_index */
    if (f.ok && version >= 2 && id == item && f.end - f.at >= 4 && memcmp(f.at, "grid", 4) == 0) {
      return true;
    }
  }
  return false;
}

/* The first 'want' bytes of item 'item''s data, as iloc places them: in
 * the file (construction method 0) or in meta's idat (1), across its
 * extents; false where they are not all there. */
static bool item_data(const uint8_t *file, size_t size, const struct box *meta, uint32_t item,
                      uint8_t *out, size_t want) {
  struct box iloc, idat = {{0}, NULL, NULL};
  if (!find_box(meta->payload + 4, meta->end, "iloc", &iloc)) {
    return false;
  }
  (void)find_box(meta->payload + 4, meta->end, "idat", &idat);
  struct fields f = {iloc.payload, iloc.end, true};
  const int version = (int)(take(&f, 4) >> 24);
  const int sizes = (int)take(&f, 2);
  const int offset_size = sizes >> 12, length_size = sizes >> 8 & 15, base_size = sizes >> 4 & 15,
            index_size = version >= 1 ? sizes & 15 : 0;
  for (uint64_t items = take(&f, version < 2 ? 2 : 4); f.ok && items > 0; --items) {
    const uint64_t id = take(&f, version < 2 ? 2 : 4);
    const int method = version >= 1 ? (int)take(&f, 2) & 15 : 0;
    (void)take(&f, 2); /* data_reference_index */
    const uint64_t base = take(&f, base_size);
    size_t got = 0;
    for (uint64_t extents = take(&f, 2); f.ok && extents > 0; --extents) {
      (void)take(&f, index_size);
      const uint64_t offset = base + take(&f, offset_size), length = take(&f, length_size);
      const uint8_t *from = method == 0 ? file : idat.payload;
      const size_t room = method == 0 ? size : (size_t)(idat.end - idat.payload);
      if (id != item || got == want) {
        continue;
      }
      if ((method != 0 && method != 1) || from == NULL || offset > room) {
        return false;
      }
      /* A length of 0 is the rest of the file or idat. */
      size_t n = length == 0 || length > room - offset ? room - (size_t)offset : (size_t)length;
      n = n < want - got ? n : want - got;
      memcpy(out + got, from + offset, n);
      got += n;
    }
    if (f.ok && id == item) {
      return got == want;
    }
  }
  return false;
}

/* The output size that a grid item's own data gives (version 0; flags bit
 * 0 for 32-bit fields), where it has no ispe: libheif composes the tiles
 * to that size and heif-convert shows it. False for an item that is no
 * grid, or whose data does not give a size. */
static bool grid_size(const uint8_t *file, size_t size, uint32_t item, int *width, int *height) {
  struct box meta;
  uint8_t data[12];
  if (!find_box(file, file + size, "meta", &meta) || meta.end - meta.payload < 4 ||
      !item_is_grid(&meta, item) || !item_data(file, size, &meta, item, data, 8)) {
    return false;
  }
  const bool wide = (data[1] & 1) != 0;
  if (data[0] != 0 || (wide && !item_data(file, size, &meta, item, data, 12))) {
    return false;
  }
  struct fields f = {data + 4, data + (wide ? 12 : 8), true};
  const uint64_t w = take(&f, wide ? 4 : 2), h = take(&f, wide ? 4 : 2);
  if (w < 1 || h < 1 || w > INT_MAX || h > INT_MAX) {
    return false;
  }
  *width = (int)w;
  *height = (int)h;
  return true;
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
  if ((width < 1 || height < 1) && !grid_size(file, size, primary, &width, &height)) {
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
