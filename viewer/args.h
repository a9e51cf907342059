/*
 * orvane-view's command line (args.c): its options and their values, apart
 * from the program so that a fuzz harness can call the same code.
 */
#ifndef ORVANE_VIEWER_ARGS_H
#define ORVANE_VIEWER_ARGS_H

#include <stdbool.h>
#include <stdio.h>

struct view_args {
  /* A thumbnail (--size) is drawn with cairo unless GL is asked for. */
  bool use_gl, fit, has_target;
  int target_width, target_height, frame, display_degrees, size;
  const char *input, *output;
};

/* Reads the whole command line into 'args' (getopt_long, which may reorder
 * argv). Returns -1 to go on, or the exit status: 0 after --help, written
 * to 'out', 2 for a bad command line, said on 'errors'. */
int view_parse_args(int argc, char **argv, struct view_args *args, FILE *out, FILE *errors);

/* "WxH", each side a whole number from 1 to view_max_side: 0, or -1. */
int view_parse_target(const char *text, int *width, int *height);

/* A whole number from 0 to 'most', nothing else: 0, or -1. */
int view_parse_count(const char *text, int most, int *value);

#endif
