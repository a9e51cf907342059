/*
 * orvane-view's walk of a HEIF's boxes, apart from libheif: an item's
 * transformative properties, the crops they make, and the auxiliary images
 * hidden from libheif.
 */
#include "heif_boxes.h"

#include <math.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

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

static int32_t be32_signed(const uint8_t *p) {
  const uint32_t u = be32(p);
  return u <= INT32_MAX ? (int32_t)u : (int32_t)(u - INT32_MAX - 1) + INT32_MIN;
}

/* The irot, imir and clap properties associated with item 'item', in the
 * order of its associations: meta (a full box) holds iprp, which holds the
 * properties (ipco, numbered from 1) and their associations (ipma). */
int item_transforms(const uint8_t *file, size_t size, uint32_t item, struct heif_step *out,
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
        memcpy(step->type, property.type, 5);
        step->value = clap ? 0 : property.payload[0];
        for (size_t k = 0; k < 8; ++k) {
          step->clap[k] = clap ? be32_signed(property.payload + 4 * k) : 0;
        }
        ++*count;
      }
    }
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
