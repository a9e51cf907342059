/*
 * orvane-view's walk of a HEIF's boxes, apart from libheif: an item's
 * transformative properties, the crops they make, and the auxiliary images
 * hidden from libheif.
 */
#include "heif_boxes.h"

#include <inttypes.h>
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
#ifndef ORVANE_HEIF_PLANTED_FAULT
  if (size < header || size > (uint64_t)(end - *at)) {
    return false;
  }
#else
  /* The fuzz target's control: a box may run past its parent, and the walk
   * reads past the file. */
  if (size < header) {
    return false;
  }
#endif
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

static int32_t be32_signed(const uint8_t *p) {
  const uint32_t u = be32(p);
  return u <= INT32_MAX ? (int32_t)u : (int32_t)(u - INT32_MAX - 1) + INT32_MIN;
}

/* The boxes that describe a file's items, each found once in one pass: the
 * properties of ipco in order (numbered from 1), and the entries of ipma
 * sorted by item, so that an association is looked up, never walked to;
 * a careless walk of ipco for each association costs seconds on a file of
 * some hundred kilobytes. */
struct ipma_item {
  uint32_t id;
  int count;                   /* associations */
  const uint8_t *associations; /* one or two bytes each */
};
struct heif_index {
  struct box meta;
  bool has_meta, wide_index;
  struct box *properties;
  size_t property_count;
  struct ipma_item *items;
  size_t item_count;
};

static void index_free(struct heif_index *x) {
  free(x->properties);
  free(x->items);
}

/* The one box of 'type' among those in [at, end): false if there is none;
 * -1 with a reason if there are two, which libheif and a reader of the
 * first box would take differently. */
static int find_only_box(const uint8_t *at, const uint8_t *end, const char *type, const char *where,
                         struct box *box, bool *found, char *why, size_t why_size) {
  struct box next;
  *found = false;
  while (next_box(&at, end, &next)) {
    if (strcmp(next.type, type) != 0) {
      continue;
    }
    if (*found) {
      (void)snprintf(why, why_size, "a second %s box %s", type, where);
      return -1;
    }
    *box = next;
    *found = true;
  }
  return 0;
}

static int by_id(const void *a, const void *b) {
  const uint32_t x = ((const struct ipma_item *)a)->id, y = ((const struct ipma_item *)b)->id;
  return (x > y) - (x < y);
}

/* ipma's entries, checked to fit and sorted; -1 for an item listed twice. */
static int index_ipma(const struct box *ipma, struct heif_index *x, char *why, size_t why_size) {
  const uint8_t *p = ipma->payload;
  if (ipma->end - p < 8) {
    (void)snprintf(why, why_size, "ipma box is cut short");
    return -1;
  }
  const int version = p[0];
  const ptrdiff_t id_size = version < 1 ? 2 : 4;
  x->wide_index = (p[3] & 1) != 0;
  const uint32_t entries = be32(p + 4);
  p += 8;
  /* Each entry takes at least id_size + 1 bytes. */
  if (entries > (size_t)(ipma->end - p) / (size_t)(id_size + 1)) {
    (void)snprintf(why, why_size, "ipma box is cut short");
    return -1;
  }
  x->items = calloc(entries > 0 ? entries : 1, sizeof *x->items);
  if (x->items == NULL) {
    (void)snprintf(why, why_size, "out of memory");
    return -1;
  }
  for (; x->item_count < entries; ++x->item_count) {
    if (ipma->end - p < id_size + 1) {
      (void)snprintf(why, why_size, "ipma box is cut short");
      return -1;
    }
    struct ipma_item *item = &x->items[x->item_count];
    item->id = version < 1 ? (uint32_t)p[0] << 8 | p[1] : be32(p);
    item->count = p[id_size];
    item->associations = p + id_size + 1;
    p += id_size + 1;
    if (ipma->end - p < (ptrdiff_t)item->count * (x->wide_index ? 2 : 1)) {
      (void)snprintf(why, why_size, "ipma box is cut short");
      return -1;
    }
    p += (ptrdiff_t)item->count * (x->wide_index ? 2 : 1);
  }
  qsort(x->items, x->item_count, sizeof *x->items, by_id);
  for (size_t i = 1; i < x->item_count; ++i) {
    if (x->items[i].id == x->items[i - 1].id) {
      (void)snprintf(why, why_size, "item %" PRIu32 " has a second ipma entry", x->items[i].id);
      return -1;
    }
  }
  return 0;
}

/* The file's one top-level meta, and its properties and associations if it
 * has them (none is no error: nothing turns such a file); -1 with a reason
 * for a structure that is not allowed. */
static int index_boxes(const uint8_t *file, size_t size, struct heif_index *x, char *why,
                       size_t why_size) {
  memset(x, 0, sizeof *x);
  struct box iprp, ipco, ipma;
  bool has_iprp = false, has_ipco = false, has_ipma = false;
  if (find_only_box(file, file + size, "meta", "at the top level", &x->meta, &x->has_meta, why,
                    why_size) != 0) {
    return -1;
  }
  if (!x->has_meta || x->meta.end - x->meta.payload < 4) {
    x->has_meta = false;
    return 0;
  }
  if (find_only_box(x->meta.payload + 4, x->meta.end, "iprp", "in meta", &iprp, &has_iprp, why,
                    why_size) != 0 ||
      (has_iprp && (find_only_box(iprp.payload, iprp.end, "ipco", "in iprp", &ipco, &has_ipco, why,
                                  why_size) != 0 ||
                    find_only_box(iprp.payload, iprp.end, "ipma", "in iprp", &ipma, &has_ipma, why,
                                  why_size) != 0))) {
    return -1;
  }
  if (!has_ipco) {
    return 0;
  }
  struct box property;
  const uint8_t *at = ipco.payload;
  size_t count = 0;
  while (next_box(&at, ipco.end, &property)) {
    ++count;
  }
  x->properties = calloc(count > 0 ? count : 1, sizeof *x->properties);
  if (x->properties == NULL) {
    (void)snprintf(why, why_size, "out of memory");
    return -1;
  }
  at = ipco.payload;
  while (x->property_count < count && next_box(&at, ipco.end, &x->properties[x->property_count])) {
    ++x->property_count;
  }
  return has_ipma ? index_ipma(&ipma, x, why, why_size) : 0;
}

/* The item's entry in ipma, or NULL if it has none. */
static const struct ipma_item *find_item(const struct heif_index *x, uint32_t id) {
  const struct ipma_item key = {id, 0, NULL};
  return x->item_count == 0 ? NULL : bsearch(&key, x->items, x->item_count, sizeof key, by_id);
}

/* The property of association 'i' of 'item': NULL for index 0 (none);
 * -1 with a reason for one that ipco does not hold. */
static int association(const struct heif_index *x, const struct ipma_item *item, int i,
                       const struct box **property, char *why, size_t why_size) {
  const uint8_t *p = item->associations + (x->wide_index ? 2 * i : i);
  const unsigned index = x->wide_index ? ((unsigned)p[0] << 8 | p[1]) & 0x7fffU : p[0] & 0x7fU;
  *property = NULL;
  if (index == 0) {
    return 0;
  }
  if (index > x->property_count) {
    (void)snprintf(why, why_size, "property %u is not in the ipco box", index);
    return -1;
  }
  *property = &x->properties[index - 1];
  return 0;
}

/* The irot, imir and clap properties associated with item 'item', in the
 * order of its associations: meta (a full box) holds iprp, which holds the
 * properties (ipco, numbered from 1) and their associations (ipma). */
int item_transforms(const uint8_t *file, size_t size, uint32_t item, struct heif_step *out,
                    int *count, char *why, size_t why_size) {
  struct heif_index x;
  *count = 0;
  int status = index_boxes(file, size, &x, why, why_size);
  const struct ipma_item *entry = status == 0 ? find_item(&x, item) : NULL;
  for (int i = 0; entry != NULL && i < entry->count && status == 0; ++i) {
    const struct box *property = NULL;
    status = association(&x, entry, i, &property, why, why_size);
    if (property == NULL) {
      continue;
    }
    const bool irot = strcmp(property->type, "irot") == 0,
               imir = strcmp(property->type, "imir") == 0,
               clap = strcmp(property->type, "clap") == 0;
    if (!irot && !imir && !clap) {
      continue;
    }
    const ptrdiff_t length = property->end - property->payload;
    if (length != (clap ? 32 : 1)) {
      (void)snprintf(why, why_size, "%s box holds %d bytes, not %d", property->type, (int)length,
                     clap ? 32 : 1);
      status = -1;
    } else if (*count == heif_max_transforms) {
      (void)snprintf(why, why_size, "more than %d irot, imir and clap properties",
                     heif_max_transforms);
      status = -1;
    } else {
      struct heif_step *step = &out[*count];
      memcpy(step->type, property->type, 5);
      step->value = clap ? 0 : property->payload[0];
      for (size_t k = 0; k < 8; ++k) {
        step->clap[k] = clap ? be32_signed(property->payload + 4 * k) : 0;
      }
      ++*count;
    }
  }
  index_free(&x);
  return status;
}

/* A count of pixels, held at UINT64_MAX rather than wrapped. */
static uint64_t times(uint64_t a, uint64_t b) {
  return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b;
}

/* The size in the item's ispe, or false if it has none. */
static bool item_ispe(const struct heif_index *x, uint32_t id, uint32_t *width, uint32_t *height) {
  const struct ipma_item *entry = find_item(x, id);
  char ignored[80];
  for (int i = 0; entry != NULL && i < entry->count; ++i) {
    const struct box *property = NULL;
    if (association(x, entry, i, &property, ignored, sizeof ignored) == 0 && property != NULL &&
        strcmp(property->type, "ispe") == 0 && property->end - property->payload >= 12) {
      *width = be32(property->payload + 4);
      *height = be32(property->payload + 8);
      return true;
    }
  }
  return false;
}

static uint64_t be_n(const uint8_t *p, int size) {
  uint64_t value = 0;
  for (int i = 0; i < size; ++i) {
    value = value << 8 | p[i];
  }
  return value;
}

/* The item's type, from its infe (version 2 or 3) in iinf; "" if none. */
static void item_type(const struct heif_index *x, uint32_t id, char type[5]) {
  struct box iinf, infe;
  type[0] = '\0';
  if (!find_box(x->meta.payload + 4, x->meta.end, "iinf", &iinf) || iinf.end - iinf.payload < 4 ||
      iinf.end - iinf.payload < (iinf.payload[0] == 0 ? 6 : 8)) {
    return;
  }
  /* A full box, then the entry count: 16 bits in version 0, else 32. */
  const uint8_t *at = iinf.payload + (iinf.payload[0] == 0 ? 6 : 8);
  while (next_box(&at, iinf.end, &infe)) {
    const uint8_t *p = infe.payload;
    if (strcmp(infe.type, "infe") != 0 || infe.end - p < 4 || p[0] < 2) {
      continue;
    }
    const int id_size = p[0] == 2 ? 2 : 4;
    if (infe.end - p >= 4 + id_size + 2 + 4 && be_n(p + 4, id_size) == id) {
      memcpy(type, p + 4 + id_size + 2, 4);
      type[4] = '\0';
      return;
    }
  }
}

/* The first 'want' bytes of the item's data (iloc, in the file or in idat),
 * fewer where it has fewer; their count. */
static size_t item_data(const uint8_t *file, size_t size, const struct heif_index *x, uint32_t id,
                        uint8_t *out, size_t want) {
  struct box iloc, idat;
  if (!find_box(x->meta.payload + 4, x->meta.end, "iloc", &iloc) || iloc.end - iloc.payload < 8) {
    return 0;
  }
  const bool has_idat = find_box(x->meta.payload + 4, x->meta.end, "idat", &idat);
  const uint8_t *p = iloc.payload;
  const int version = p[0];
  const int offset_size = p[4] >> 4, length_size = p[4] & 15, base_size = p[5] >> 4,
            index_size = version >= 1 ? p[5] & 15 : 0, id_size = version < 2 ? 2 : 4;
  if (version > 2 || offset_size > 8 || length_size > 8 || base_size > 8 || index_size > 8 ||
      iloc.end - p < 6 + id_size) {
    return 0;
  }
  uint64_t items = be_n(p + 6, id_size);
  p += 6 + id_size;
  for (; items > 0; --items) {
    const ptrdiff_t head = id_size + (version >= 1 ? 2 : 0) + 2 + base_size + 2;
    if (iloc.end - p < head) {
      return 0;
    }
    const uint64_t item = be_n(p, id_size);
    const int method = version >= 1 ? p[id_size + 1] & 15 : 0;
    const uint64_t base = be_n(p + head - 2 - base_size, base_size);
    uint64_t extents = be_n(p + head - 2, 2);
    p += head;
    const ptrdiff_t extent_size = index_size + offset_size + length_size;
    if ((uint64_t)(iloc.end - p) / (uint64_t)(extent_size > 0 ? extent_size : 1) < extents) {
      return 0;
    }
    if (item != id) {
      p += (ptrdiff_t)extents * extent_size;
      continue;
    }
    /* Method 0: offsets in the file; 1: in idat's payload. */
    const uint8_t *from = method == 0 ? file : has_idat ? idat.payload : NULL;
    const uint8_t *end = method == 0 ? file + size : has_idat ? idat.end : NULL;
    size_t got = 0;
    for (; extents > 0 && got < want && from != NULL; --extents, p += extent_size) {
      const uint64_t offset = be_n(p + index_size, offset_size),
                     length = be_n(p + index_size + offset_size, length_size);
      const uint64_t room = (uint64_t)(end - from);
      if (base > room || offset > room - base) {
        break;
      }
      const uint64_t left = room - base - offset;
      uint64_t take = length == 0 || length > left ? left : length;
      take = take < want - got ? take : want - got;
      memcpy(out + got, from + base + offset, (size_t)take);
      got += (size_t)take;
    }
    return got;
  }
  return 0;
}

/* The output size in a grid item's own data, the one libheif decodes into:
 * version, flags (bit 0: 32-bit sizes), rows and columns less one, width
 * and height. False where the data does not give one. */
static bool grid_data_size(const uint8_t *file, size_t size, const struct heif_index *x,
                           uint32_t item, uint32_t *width, uint32_t *height) {
  uint8_t grid[12];
  const size_t got = item_data(file, size, x, item, grid, sizeof grid);
  const int side = got >= 2 && (grid[1] & 1) != 0 ? 4 : 2;
  if (got < 4 + 2 * (size_t)side || grid[0] != 0) {
    return false;
  }
  *width = (uint32_t)be_n(grid + 4, side);
  *height = (uint32_t)be_n(grid + 4 + side, side);
  return true;
}

bool heif_grid_size(const uint8_t *file, size_t size, uint32_t item, int *width, int *height) {
  struct heif_index x;
  char ignored[80];
  char type[5] = "";
  uint32_t w = 0, h = 0;
  const bool indexed = index_boxes(file, size, &x, ignored, sizeof ignored) == 0 && x.has_meta;
  if (indexed) {
    item_type(&x, item, type);
  }
  const bool found =
      indexed && strcmp(type, "grid") == 0 && grid_data_size(file, size, &x, item, &w, &h);
  index_free(&x);
  if (!found || w < 1 || h < 1 || w > INT_MAX || h > INT_MAX) {
    return false;
  }
  *width = (int)w;
  *height = (int)h;
  return true;
}

/* A grid's size is its output's and its tiles' together, as libheif
 * decodes each tile and then holds the whole; the budget is the one the
 * JPEG reader applies. */
int heif_within_budget(const uint8_t *file, size_t size, uint32_t item, char *why,
                       size_t why_size) {
  struct heif_index x;
  if (index_boxes(file, size, &x, why, why_size) != 0) {
    index_free(&x);
    return -1;
  }
  uint32_t width = 0, height = 0;
  (void)(x.has_meta && item_ispe(&x, item, &width, &height));
  char type[5] = "";
  if (x.has_meta) {
    item_type(&x, item, type);
  }
  uint64_t tiles = 0, tile_pixels = 0;
  uint32_t tile_width = 0, tile_height = 0;
  bool same_tiles = true;
  if (strcmp(type, "grid") == 0) {
    (void)grid_data_size(file, size, &x, item, &width, &height);
    /* Each tile referenced (dimg in iref) is decoded, however often. */
    struct box iref, reference;
    if (find_box(x.meta.payload + 4, x.meta.end, "iref", &iref) && iref.end - iref.payload >= 4) {
      const int id_size = iref.payload[0] == 0 ? 2 : 4;
      const uint8_t *at = iref.payload + 4;
      while (next_box(&at, iref.end, &reference)) {
        const uint8_t *p = reference.payload;
        if (strcmp(reference.type, "dimg") != 0 || reference.end - p < id_size + 2 ||
            be_n(p, id_size) != item) {
          continue;
        }
        const uint64_t count = be_n(p + id_size, 2);
        p += id_size + 2;
        for (uint64_t i = 0; i < count && reference.end - p >= id_size; ++i, p += id_size) {
          uint32_t w = 0, h = 0;
          (void)item_ispe(&x, (uint32_t)be_n(p, id_size), &w, &h);
          same_tiles = same_tiles && (tiles == 0 || (w == tile_width && h == tile_height));
          tile_width = w;
          tile_height = h;
          ++tiles;
          tile_pixels =
              tile_pixels + times(w, h) < tile_pixels ? UINT64_MAX : tile_pixels + times(w, h);
        }
      }
    }
  }
  index_free(&x);
  const uint64_t pixels = times(width, height), budget = times(size, VIEW_PIXELS_PER_BYTE);
  if (pixels > budget) {
    (void)snprintf(why, why_size,
                   "a %" PRIu32 "x%" PRIu32 " picture cannot be held in %zu bytes (at most %d "
                   "pixels a byte); refusing",
                   width, height, size, VIEW_PIXELS_PER_BYTE);
    return -1;
  }
  if (tile_pixels > budget) {
    char tile_size[40] = "";
    if (same_tiles) {
      (void)snprintf(tile_size, sizeof tile_size, " %" PRIu32 "x%" PRIu32, tile_width, tile_height);
    }
    (void)snprintf(why, why_size,
                   "a %" PRIu32 "x%" PRIu32 " grid of %" PRIu64 "%s tiles cannot be held in %zu "
                   "bytes (at most %d pixels a byte); refusing",
                   width, height, tiles, tile_size, size, VIEW_PIXELS_PER_BYTE);
    return -1;
  }
  return 0;
}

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
int apply_clap(const int32_t clap[8], int orientation, struct region *r, char *why,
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
int steps_to_view(const struct heif_step *steps, int count, struct region *r, char *why,
                  size_t why_size) {
  struct heif_transform turns[heif_max_transforms];
  int turn_count = 0;
  for (int i = 0; i < count; ++i) {
    if (strcmp(steps[i].type, "clap") != 0) {
      struct heif_transform *turn = &turns[turn_count++];
      memcpy(turn->type, steps[i].type, sizeof turn->type);
      turn->value = steps[i].value;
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
void hide_auxiliary_images(uint8_t *file, size_t size) {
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
