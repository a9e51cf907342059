/*
 * orvane-demo: prints the transform for the arguments on its command line.
 *
 * It loads the library the way a plugin host would: by soname at run time.
 * Numbers are read and printed in the user's locale (LC_ALL, LC_NUMERIC).
 */
#include <dlfcn.h>
#include <errno.h>
#include <getopt.h>
#include <limits.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "orvane.h"

typedef char *(*calculate_fn)(int32_t, int32_t, uint8_t, bool, bool, double, double);

static void usage(FILE *out) {
  (void)fputs("usage: orvane-demo [--from DEGREES] [--mirror] [--fit PICTURE TARGET] "
              "DEGREES\n"
              "\n"
              "Prints the 3x3 matrix that turns a picture to DEGREES (90, 180 and 270\n"
              "turn; any other angle does not), row by row.\n"
              "\n"
              "  --from DEGREES   turn by DEGREES minus this orientation instead\n"
              "  --mirror         mirror the picture left to right\n"
              "  --fit P T        scale the picture of aspect ratio P to fit an area\n"
              "                   of ratio T; a ratio is a number or W/H, as 16/9\n"
              "  --help           show this text\n",
              out);
}

static int parse_degrees(const char *text, int32_t *out) {
  char *end = NULL;
  errno = 0;
  long value = strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < INT32_MIN || value > INT32_MAX) {
    (void)fprintf(stderr, "orvane-demo: not a whole number of degrees: %s\n", text);
    return 0;
  }
  *out = (int32_t)value;
  return 1;
}

static int parse_ratio(const char *text, double *out) {
  char *end = NULL;
  double value = strtod(text, &end);
  int ok = end != text;
  if (ok && *end == '/') {
    const char *denominator = end + 1;
    value /= strtod(denominator, &end);
    ok = end != denominator;
  }
  if (!ok || *end != '\0') {
    (void)fprintf(stderr, "orvane-demo: not an aspect ratio: %s\n", text);
    return 0;
  }
  *out = value;
  return 1;
}

int main(int argc, char **argv) {
  static const struct option options[] = {
      {"from", required_argument, NULL, 'f'},
      {"mirror", no_argument, NULL, 'm'},
      {"fit", required_argument, NULL, 'F'},
      {"help", no_argument, NULL, 'h'},
      {NULL, 0, NULL, 0},
  };
  int32_t from_degrees = 0;
  int32_t to_degrees = 0;
  uint8_t mirror_mode = 0;
  bool relative = false;
  bool fit = false;
  double picture_aspect = 1.0;
  double target_aspect = 1.0;

  if (setlocale(LC_ALL, "") == NULL) {
    (void)fputs("orvane-demo: the environment's locale is not available; using C\n", stderr);
  }
  for (;;) {
    int option = getopt_long(argc, argv, "", options, NULL);
    if (option == -1) {
      break;
    }
    switch (option) {
    case 'f':
      if (!parse_degrees(optarg, &from_degrees)) {
        return 2;
      }
      relative = true;
      break;
    case 'm':
      mirror_mode = 1;
      break;
    case 'F':
      /* --fit takes two values: the picture's ratio, then the target's. */
      if (optind >= argc || !parse_ratio(optarg, &picture_aspect) ||
          !parse_ratio(argv[optind], &target_aspect)) {
        (void)fputs("orvane-demo: --fit needs two aspect ratios\n", stderr);
        return 2;
      }
      ++optind;
      fit = true;
      break;
    case 'h':
      usage(stdout);
      return 0;
    default:
      usage(stderr);
      return 2;
    }
  }
  if (optind != argc - 1 || !parse_degrees(argv[optind], &to_degrees)) {
    usage(stderr);
    return 2;
  }

  void *library = dlopen("libliborvane.so.0", RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    (void)fprintf(stderr, "orvane-demo: %s\n", dlerror());
    return 1;
  }
  calculate_fn calculate = NULL;
  void *symbol = dlsym(library, "orvane_calculate");
  memcpy(&calculate, &symbol, sizeof calculate);
  if (calculate == NULL) {
    (void)fprintf(stderr, "orvane-demo: %s\n", dlerror());
    dlclose(library);
    return 1;
  }

  char *text = calculate(from_degrees, to_degrees, mirror_mode, relative, fit, picture_aspect,
                         target_aspect);
  int status = 0;
  if (text == NULL) {
    (void)fputs("orvane-demo: no text could be produced\n", stderr);
    status = 1;
  } else {
    if (puts(text) == EOF) {
      status = 1;
    }
    free(text);
  }
  dlclose(library);
  return status;
}
