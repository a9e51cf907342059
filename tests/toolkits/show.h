/*
 * What orvane-gtk-show and orvane-sdl-show share: the whole numbers and
 * sizes of their command lines, and M from the library. On a fault each
 * stops the program with "PROGRAM: WHAT": test tools, not a library.
 */
#ifndef ORVANE_TESTS_TOOLKITS_SHOW_H
#define ORVANE_TESTS_TOOLKITS_SHOW_H

#include <errno.h>
#include <limits.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "orvane.h"

#include "read_matrix.h"

static inline void show_stop(const char *program, const char *what) {
  (void)fprintf(stderr, "%s: %s\n", program, what);
  exit(2);
}

/* A decimal whole number, all of the text, or the program stops. */
static inline int show_number(const char *program, const char *text) {
  char *end = NULL;
  errno = 0;
  const long value = strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0 || value < INT_MIN || value > INT_MAX) {
    show_stop(program, "not a whole number");
  }
  return (int)value;
}

/* WxH, both above 0, or the program stops. */
static inline void show_size(const char *program, const char *text, int *width, int *height) {
  char *end = NULL;
  const long w = strtol(text, &end, 10);
  const char *second = end + 1;
  const long h = *end == 'x' ? strtol(second, &end, 10) : 0;
  if (*end != '\0' || w <= 0 || h <= 0 || w > INT_MAX || h > INT_MAX) {
    show_stop(program, "not a size WxH");
  }
  *width = (int)w;
  *height = (int)h;
}

/* M for the call, as the library gives it, or the program stops. */
static inline void show_matrix(const char *program, int to_degrees, int mirror_mode, bool fit,
                               double picture_ratio, double frame_ratio, double m[9]) {
  char *text =
      orvane_calculate(0, to_degrees, (uint8_t)mirror_mode, false, fit, picture_ratio, frame_ratio);
  if (text == NULL || read_matrix(text, m) != 0) {
    show_stop(program, "no matrix from the library");
  }
  free(text);
}

#endif
