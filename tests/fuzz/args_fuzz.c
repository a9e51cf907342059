/*
 * libFuzzer harness for orvane-view's command line (viewer/args.c): the
 * input is its arguments, separated by NUL bytes (at most 16), each in a
 * block of its own size so that ASan sees a read past its end. Besides the
 * sanitizers' findings, it aborts where an accepted command line holds a
 * value out of its range, where a refusal names an option that is not on
 * the command line, and where the value readers disagree with a plain
 * reading of the same digits.
 */
#define _POSIX_C_SOURCE 200809L /* fmemopen, getopt's optind */

#include <getopt.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "args.h"
#include "view.h"

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

static void fault(const char *what, const char *text) {
  (void)fprintf(stderr, "args_fuzz: %s: '%s'\n", what, text);
  abort();
}

/* A whole number from 0 to 'most' written as digits only, read as
 * strtoull would (digits checked first: strtoull takes a sign and
 * spaces): 0 and the value, or -1. */
static int plain_count(const char *text, unsigned long long most, unsigned long long *value) {
  const size_t digits = strspn(text, "0123456789");
  if (digits == 0 || text[digits] != '\0') {
    return -1;
  }
  const char *first = text + strspn(text, "0"); /* leading zeros, which strtoull takes too */
  if (strlen(first) > 18) {
    return -1; /* past any 'most' here */
  }
  *value = strtoull(text, NULL, 10);
  return *value <= most ? 0 : -1;
}

static void check_readers(const char *text) {
  int value = -1;
  unsigned long long want = 0;
  for (int most = 0; most <= 1000000; most = most * 10 + 7) {
    const int got = view_parse_count(text, most, &value);
    if ((got == 0) != (plain_count(text, (unsigned long long)most, &want) == 0) ||
        (got == 0 && (unsigned long long)value != want)) {
      fault("view_parse_count disagrees", text);
    }
  }
  int width = -1, height = -1;
  const char *x = strchr(text, 'x');
  bool fine = false;
  unsigned long long w = 0, h = 0;
  if (x != NULL && x != text && text[0] != '0' && x[1] != '0') {
    char left[64];
    const size_t n = (size_t)(x - text);
    if (n < sizeof left) {
      memcpy(left, text, n);
      left[n] = '\0';
      fine = plain_count(left, view_max_side, &w) == 0 && w > 0 &&
             plain_count(x + 1, view_max_side, &h) == 0 && h > 0;
    }
  }
  const int target = view_parse_target(text, &width, &height);
  if ((target == 0) != fine ||
      (target == 0 && ((unsigned long long)width != w || (unsigned long long)height != h))) {
    fault("view_parse_target disagrees", text);
  }
}

/* Whether a long option element is --fit or --help, or a prefix that
 * getopt_long takes for one of them: options with no value, never
 * refused. */
static bool flag_option(const char *element) {
  static const char *const flags[] = {"fit", "help"};
  const char *name = element + 2;
  const size_t length = strlen(name);
  for (size_t i = 0; i < 2; ++i) {
    /* "f" alone is also --frame's: ambiguous, and refused. */
    if (length > 0 && strncmp(flags[i], name, length) == 0 && strcmp(name, "f") != 0) {
      return true;
    }
  }
  return false;
}

/* Whether the option a refusal names is one the command line holds and
 * could be refused: a long one as an element, not one of the options
 * without a value, a letter of a cluster. */
static bool named_on_line(const char *name, int argc, char **given) {
  if (name[0] == '-' && name[1] == '-' && flag_option(name)) {
    return false;
  }
  for (int i = 1; i < argc; ++i) {
    if (name[0] == '-' && name[1] == '-' && strcmp(given[i], name) == 0) {
      return true;
    }
    if (name[0] == '-' && name[1] != '-' && given[i][0] == '-' && given[i][1] != '-' &&
        name[1] != '\0' && strchr(given[i] + 1, name[1]) != NULL) {
      return true;
    }
  }
  return false;
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  enum { most = 16 };
  char *argv[most + 2] = {NULL};
  char *given[most + 2] = {NULL}; /* getopt_long reorders argv */
  int argc = 0;
  argv[argc++] = strdup("orvane-view");
  for (size_t at = 0; at <= size && argc <= most;) {
    const uint8_t *end = memchr(data + at, 0, size - at);
    const size_t length = end == NULL ? size - at : (size_t)(end - (data + at));
    argv[argc] = malloc(length + 1);
    if (argv[argc] == NULL) {
      abort();
    }
    memcpy(argv[argc], data + at, length);
    argv[argc][length] = '\0';
    ++argc;
    at += length + 1;
  }
  for (int i = 0; i < argc; ++i) {
    given[i] = argv[i];
    check_readers(argv[i]);
  }

  char said[8192] = "";
  FILE *errors = fmemopen(said, sizeof said - 1, "w");
  FILE *out = fopen("/dev/null", "w");
  if (errors == NULL || out == NULL) {
    abort();
  }
  optind = 0; /* glibc: start afresh, its reordering state included */
  struct view_args a;
  const int status = view_parse_args(argc, argv, &a, out, errors);
  (void)fclose(errors);
  (void)fclose(out);
  if (status == -1) {
    if (a.has_target ? a.target_width < 1 || a.target_width > view_max_side ||
                           a.target_height < 1 || a.target_height > view_max_side
                     : a.fit) {
      fault("a target out of range, or --fit without one", said);
    }
    if (a.frame < 0 || a.frame > 1000000 || a.display_degrees % 90 != 0 || a.display_degrees < 0 ||
        a.display_degrees > 270 || a.size < 0 || a.size > view_max_side ||
        (a.size != 0 && a.has_target) || a.input == NULL || a.output == NULL) {
      fault("an accepted value out of range", said);
    }
  } else if (status != 0 && status != 2) {
    fault("an exit status other than 0 or 2", said);
  }
  static const char refused[] = "orvane-view: unknown option or missing value: ";
  if (status == 2 && strncmp(said, refused, sizeof refused - 1) == 0) {
    char *name = said + sizeof refused - 1;
    const size_t length = strlen(name); /* the line's own end: the letter may be a newline */
    if (length > 0 && name[length - 1] == '\n') {
      name[length - 1] = '\0';
    }
    if (!named_on_line(name, argc, given)) {
      fault("the refusal names no option that the command line holds and could refuse", name);
    }
  }
  for (int i = 0; i < argc; ++i) {
    free(given[i]);
  }
  return 0;
}
