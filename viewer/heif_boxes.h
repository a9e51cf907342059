/*
 * orvane-view's walk of a HEIF's boxes (heif_boxes.c), on the file's bytes
 * alone: what read_heif.c needs besides libheif, and what the fuzz target
 * calls.
 */
#ifndef ORVANE_VIEWER_HEIF_BOXES_H
#define ORVANE_VIEWER_HEIF_BOXES_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

enum { heif_max_transforms = 16 };

/* A transformative property of the item, in association order: irot and
 * imir (as heif_orientation() takes them), or a clean aperture, "clap",
 * whose eight numbers (width, height, horizontal and vertical offset of the
 * crop's centre from the picture's, each a numerator and a denominator)
 * are kept beside it. */
struct heif_step {
  char type[5];
  unsigned char value;
  int32_t clap[8];
};

/* A part of the stored picture: columns [left, right), rows [top, bottom). */
struct region {
  long left, top, right, bottom;
};

/* The irot, imir and clap properties associated with item 'item', in the
 * order of its associations, at most heif_max_transforms; -1 with a
 * one-line reason in 'why' for a box that does not hold them. */
int item_transforms(const uint8_t *file, size_t size, uint32_t item, struct heif_step *out,
                    int *count, char *why, size_t why_size);

/* The crop of one clean aperture, met with the picture in 'orientation' so
 * far, taken back to the stored picture's part 'r'. */
int apply_clap(const int32_t clap[8], int orientation, struct region *r, char *why,
               size_t why_size);

/* The orientation that the first 'count' steps ask for, and the part of
 * the stored picture their crops leave (unless 'r' is NULL); 0 with a
 * reason in 'why'. */
int steps_to_view(const struct heif_step *steps, int count, struct region *r, char *why,
                  size_t why_size);

/* Whether the item's stored pixels fit in the file: at most
 * VIEW_PIXELS_PER_BYTE for each of its bytes, for a grid its output's and
 * its tiles' pixels each. -1 with a one-line reason in 'why' if not, or
 * where the file gives a box twice. */
/* The output size that grid item 'item''s own data gives, where it has no
 * ispe: libheif composes the tiles to that size. False for an item that is
 * no grid, or whose data gives no size. */
bool heif_grid_size(const uint8_t *file, size_t size, uint32_t item, int *width, int *height);

int heif_within_budget(const uint8_t *file, size_t size, uint32_t item, char *why, size_t why_size);

/* The auxiliary images' references renamed in the file's bytes. */
void hide_auxiliary_images(uint8_t *file, size_t size);

#endif
