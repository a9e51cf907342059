/* orvane-view's thumbnails: a picture many times larger than the thumbnail
 * is first made smaller by whole factors, averaging each block, so that the
 * renderer turns and scales a small picture instead of a 48 MP one. */
#include <stdlib.h>

#include "view.h"

/* Each side divided by the largest whole k that keeps the longest side
 * 'size' or more (the thumbnail is made from no fewer pixels than it has),
 * each pixel the mean of its k x k block; the blocks at the right and
 * bottom edges may be narrower. Nothing changes below k = 2. */
int view_shrink(struct view_image *picture, int size) {
  const int longest = picture->width > picture->height ? picture->width : picture->height;
  const int k = size > 0 ? longest / size : 1;
  if (k < 2) {
    return 0;
  }
  const int width = (picture->width + k - 1) / k, height = (picture->height + k - 1) / k;
  unsigned char *rgb = malloc((size_t)width * (size_t)height * 3);
  unsigned long *sums = calloc((size_t)width * 3, sizeof *sums);
  if (rgb == NULL || sums == NULL) {
    free(rgb);
    free(sums);
    return -1;
  }
  for (int row = 0; row < height; ++row) {
    const int top = row * k, bottom = top + k < picture->height ? top + k : picture->height;
    for (int y = top; y < bottom; ++y) {
      const unsigned char *from = picture->rgb + (size_t)y * (size_t)picture->width * 3;
      unsigned long *sum = sums;
      for (int column = 0; column < width; ++column, sum += 3) {
        const int n = column < width - 1 ? k : picture->width - column * k;
        for (int i = 0; i < n; ++i, from += 3) {
          sum[0] += from[0];
          sum[1] += from[1];
          sum[2] += from[2];
        }
      }
    }
    unsigned char *to = rgb + (size_t)row * (size_t)width * 3;
    for (int column = 0; column < width; ++column) {
      const int left = column * k, right = left + k < picture->width ? left + k : picture->width;
      const unsigned long count = (unsigned long)(right - left) * (unsigned long)(bottom - top);
      for (int c = 0; c < 3; ++c) {
        unsigned long *sum = sums + (size_t)column * 3 + (size_t)c;
        to[(size_t)column * 3 + (size_t)c] = (unsigned char)((*sum + count / 2) / count);
        *sum = 0;
      }
    }
  }
  free(sums);
  free(picture->rgb);
  picture->rgb = rgb;
  picture->width = width;
  picture->height = height;
  return 0;
}
