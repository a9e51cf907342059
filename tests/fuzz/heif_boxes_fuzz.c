/*
 * libFuzzer target: orvane-view's walk of a HEIF's boxes (viewer/heif_boxes.c)
 * on any bytes, as a thumbnailer meets them. Besides what the sanitizers
 * catch, it holds the walk to what read_heif.c relies on: a crop lies within
 * the stored picture, a reason is one line, and hiding the auxiliary images
 * changes nothing but the letters of their references' types.
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "heif_boxes.h"

static void fail(const char *what, const char *detail) {
  (void)fprintf(stderr, "heif_boxes_fuzz: %s%s\n", what, detail);
  abort();
}

static void check_reason(const char *why) {
  if (why[0] == '\0' || strchr(why, '\n') != NULL) {
    fail("a reason that is not one line: ", why);
  }
}

/* The region left of a stored w x h picture lies within it and is not
 * empty. */
static void check_region(const struct region *r, long w, long h) {
  if (r->left < 0 || r->top < 0 || r->right > w || r->bottom > h || r->left >= r->right ||
      r->top >= r->bottom) {
    char text[160];
    (void)snprintf(text, sizeof text, "[%ld, %ld) x [%ld, %ld) of %ldx%ld", r->left, r->right,
                   r->top, r->bottom, w, h);
    fail("a crop outside the picture: ", text);
  }
}

static int32_t be32_signed(const uint8_t *p) {
  uint32_t u = (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
  int32_t s;
  memcpy(&s, &u, sizeof s);
  return s;
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  /* A copy of the input's own size, so that a read past it is caught;
   * hide_auxiliary_images writes into it. */
  uint8_t *file = malloc(size > 0 ? size : 1);
  if (file == NULL) {
    return 0;
  }
  if (size > 0) {
    memcpy(file, data, size);
  }
  char why[200] = "";
  /* libheif numbers items from 1; the files of the seeds have their
   * primary image there, a grid's at 1001. */
  const uint32_t items[] = {1, 2, 1001};
  for (size_t i = 0; i < sizeof items / sizeof items[0]; ++i) {
    struct heif_step steps[heif_max_transforms];
    int count = -1;
    why[0] = '\0';
    if (item_transforms(file, size, items[i], steps, &count, why, sizeof why) != 0) {
      check_reason(why);
    } else if (count < 0 || count > heif_max_transforms) {
      fail("a step count out of range", "");
    } else {
      /* The crops, on a landscape and a portrait picture. */
      for (long side = 0; side < 2; ++side) {
        const long w = side == 0 ? 160 : 96, h = side == 0 ? 96 : 160;
        struct region r = {0, 0, w, h};
        why[0] = '\0';
        if (steps_to_view(steps, count, &r, why, sizeof why) == 0) {
          check_reason(why);
        } else {
          check_region(&r, w, h);
        }
      }
    }
    why[0] = '\0';
    if (heif_within_budget(file, size, items[i], why, sizeof why) != 0) {
      check_reason(why);
    }
  }
  /* A clean aperture of the input's first 32 bytes, in the orientation of
   * the next, on a picture of the two after. */
  if (size >= 35) {
    int32_t clap[8];
    for (size_t k = 0; k < 8; ++k) {
      clap[k] = be32_signed(data + 4 * k);
    }
    const long w = 1 + data[33], h = 1 + data[34];
    struct region r = {0, 0, w, h};
    why[0] = '\0';
    if (apply_clap(clap, 1 + data[32] % 8, &r, why, sizeof why) != 0) {
      check_reason(why);
    } else {
      check_region(&r, w, h);
    }
  }
  hide_auxiliary_images(file, size);
  for (size_t i = 0; i < size; ++i) {
    if (file[i] != data[i] && !(data[i] == 'l' && file[i] == 'L')) {
      fail("hide_auxiliary_images changed more than a reference's type", "");
    }
  }
  free(file);
  return 0;
}
