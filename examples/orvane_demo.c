/*
 * orvane-demo: prints the transform for the arguments on its command line,
 * or, without arguments, a few typical calls, each with its matrix.
 *
 * It loads the library the way a plugin host would: by soname at run time.
 * Numbers are read and printed in the user's locale (LC_ALL, LC_NUMERIC).
 * With --svg or --grid it also draws what the transform does; the matrix
 * always comes from the library, parsed back from its text.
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
#include "picture.h"

/* The type of orvane_calculate, written out because dlsym returns an untyped pointer. The compiler
   cannot compare the two, so the parameters here must match the library's in order and width. */
typedef char *(*calculate_fn)(int32_t, int32_t, uint8_t, bool, bool, double, double);

static void usage(FILE *out) {
  (void)fputs("usage: orvane-demo [--from DEGREES] [--mirror] [--fit PICTURE TARGET] "
              "[--svg FILE] DEGREES\n"
              "       orvane-demo --grid FILE\n"
              "\n"
              "Prints the 3x3 matrix that turns a picture to DEGREES (90, 180 and 270\n"
              "turn; any other angle does not), row by row. Without arguments, shows a\n"
              "few typical calls, each with its matrix.\n"
              "\n"
              "  --from DEGREES   turn by DEGREES minus this orientation instead\n"
              "  --mirror         mirror the picture left to right\n"
              "  --fit P T        scale the picture of aspect ratio P to fit an area\n"
              "                   of ratio T; a ratio is a number or W/H, as 16/9\n"
              "  --svg FILE       also draw the test picture before and after (- for\n"
              "                   standard output)\n"
              "  --grid FILE      draw the eight orientations of quarter turns and mirror\n"
              "  --help           show this text\n",
              out);
}

/* Returns 1 on success and 0 after a message, the reverse of the matrix and drawing functions
   below, where 0 is success. On failure *out keeps its old value. */
static int parse_degrees(const char *text, int32_t *out) {
  char *end = NULL;
  /* strtol reports overflow through errno and does not clear it on success, so a value left by an
     earlier call would look like a failure. */
  errno = 0;
  long value = strtol(text, &end, 10);
  /* end == text catches text with no digits, an empty argument included. The range test matters
     where long has 64 bits: 3000000000 passes strtol but does not fit an int32_t. */
  if (errno != 0 || end == text || *end != '\0' || value < INT32_MIN || value > INT32_MAX) {
    (void)fprintf(stderr, "orvane-demo: not a whole number of degrees: %s\n", text);
    return 0;
  }
  *out = (int32_t)value;
  return 1;
}

/* Only the form is checked, so a ratio of 0 or below goes on to the library as given. The decimal
   mark is that of the current locale. */
static int parse_ratio(const char *text, double *out) {
  char *end = NULL;
  double value = strtod(text, &end);
  int ok = end != text;
  /* For "16/9" the first strtod stops at the slash and the value becomes 16 / 9 = 1.777... The
     second strtod moves end past the denominator, so the test for trailing characters below serves
     both forms. */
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

/* The library's text back into nine numbers. Each entry is printed with
 * "%.6f" in the calling thread's numeric locale, so strtod in the same locale
 * on the same thread reads exactly one entry, even where the decimal mark is
 * the same "," that separates entries; one separator follows each entry but
 * the last. Returns 0, or -1 for a text of another shape. */
static int parse_matrix(const char *text, double m[9]) {
  const char *at = text;
  for (int i = 0; i < 9; ++i) {
    char *end = NULL;
    m[i] = strtod(at, &end);
    /* strtod leaves end at its starting point when it finds no number. */
    if (end == at) {
      return -1;
    }
    /* The separator after each entry; the last is followed by the NUL. */
    if (*end != ",,;,,;,,"[i]) {
      return -1;
    }
    at = end + 1;
  }
  return 0;
}

/* One request to the library, with the fields in its parameter order. The initialisers in
   draw_grid and main are positional and depend on that order. */
struct call {
  int32_t from_degrees;
  int32_t to_degrees;
  uint8_t mirror_mode;
  bool relative;
  bool fit;
  double picture_aspect;
  double target_aspect;
};

/* The caller owns the returned block and must free it; NULL means that no text was produced. */
static char *calculate_text(calculate_fn calculate, const struct call *c) {
  return calculate(c->from_degrees, c->to_degrees, c->mirror_mode, c->relative, c->fit,
                   c->picture_aspect, c->target_aspect);
}

/* Returns 0 or -1, with the message already printed. After a parse failure m may be partly
   overwritten. */
static int calculate_matrix(calculate_fn calculate, const struct call *c, double m[9]) {
  char *text = calculate_text(calculate, c);
  if (text == NULL) {
    (void)fputs("orvane-demo: no text could be produced\n", stderr);
    return -1;
  }
  int status = parse_matrix(text, m);
  if (status != 0) {
    (void)fprintf(stderr, "orvane-demo: cannot read the text %s\n", text);
  }
  /* Freed only here because the message above still prints the text. */
  free(text);
  return status;
}

static FILE *open_output(const char *path) {
  if (strcmp(path, "-") == 0) {
    return stdout;
  }
  FILE *out = fopen(path, "w");
  if (out == NULL) {
    (void)fprintf(stderr, "orvane-demo: cannot write %s: %s\n", path, strerror(errno));
  }
  return out;
}

/* Takes the result of the writing as status and adds that of closing. Buffered data may reach the
   file only in fclose, so a full disk can first show there. Standard output stays open for later
   use. */
static int close_output(FILE *out, const char *path, int status) {
  if (out != stdout && fclose(out) != 0) {
    status = -1;
  }
  if (status != 0) {
    (void)fprintf(stderr, "orvane-demo: writing %s failed\n", path);
  }
  return status;
}

static int draw_before_after(calculate_fn calculate, const struct call *c, const char *path) {
  char title[160];
  /* Without a fit both frames are square. The panel keeps a pointer to title, which is filled in
     below before anything is drawn. */
  struct panel p = {{0},
                    c->fit ? c->picture_aspect : 1,
                    c->fit ? c->target_aspect : 1,
                    title,
                    "M applied to the picture's points"};
  /* The matrix comes before the file is opened, since mode "w" would empty an existing file even
     if the library then failed. */
  if (calculate_matrix(calculate, c, p.matrix) != 0) {
    return -1;
  }
  if (c->fit) {
    (void)snprintf(title, sizeof title, "to_degrees %d, mirror_mode %u, fit %.4g into %.4g",
                   (int)c->to_degrees, (unsigned)c->mirror_mode, c->picture_aspect,
                   c->target_aspect);
  } else {
    (void)snprintf(title, sizeof title, "to_degrees %d, mirror_mode %u", (int)c->to_degrees,
                   (unsigned)c->mirror_mode);
  }
  FILE *out = open_output(path);
  if (out == NULL) {
    return -1;
  }
  return close_output(out, path, picture_write_before_after(out, &p));
}

/* The eight orientations, M applied to the points of an upright picture
 * drawn with y up, each with the EXIF value it corrects in that reading. */
static int draw_grid(calculate_fn calculate, const char *path) {
  static const struct {
    int32_t degrees;
    uint8_t mirror;
    const char *title;
    const char *name;
  } orientations[] = {
      {0, 0, "to_degrees 0, mirror_mode 0", "unchanged: corrects EXIF 1"},
      {90, 0, "to_degrees 90, mirror_mode 0", "corrects EXIF 8"},
      {180, 0, "to_degrees 180, mirror_mode 0", "corrects EXIF 3"},
      {270, 0, "to_degrees 270, mirror_mode 0", "corrects EXIF 6"},
      {0, 1, "to_degrees 0, mirror_mode 1", "corrects EXIF 2"},
      {90, 1, "to_degrees 90, mirror_mode 1", "corrects EXIF 5"},
      {180, 1, "to_degrees 180, mirror_mode 1", "corrects EXIF 4"},
      {270, 1, "to_degrees 270, mirror_mode 1", "corrects EXIF 7"},
  };
  /* All eight matrices are collected before the output is opened, so a failed call leaves an
     existing file as it was. */
  struct panel panels[8];
  for (int i = 0; i < 8; ++i) {
    const struct call c = {0, orientations[i].degrees, orientations[i].mirror, false, false, 1, 1};
    struct panel p = {{0}, 1, 1, orientations[i].title, orientations[i].name};
    if (calculate_matrix(calculate, &c, p.matrix) != 0) {
      return -1;
    }
    panels[i] = p;
  }
  FILE *out = open_output(path);
  if (out == NULL) {
    return -1;
  }
  /* Eight panels in four columns make (8 + 4 - 1) / 4 = 2 rows: plain turns above, mirrored ones
     below. */
  return close_output(out, path,
                      picture_write_grid(out, panels, 8, 4,
                                         "The eight orientations, M applied to the points with "
                                         "y up; EXIF values as corrected in this reading only"));
}

/* The calls a first look wants to see, each labelled, as the command that
 * makes it and the library's text for it, so each can be tried alone. */
static int show_typical_calls(calculate_fn calculate) {
  static const struct {
    const char *label;
    const char *arguments;
    struct call c;
  } typical[] = {
      {"The identity: nothing turned, nothing mirrored", "0", {0, 0, 0, false, false, 1, 1}},
      {"A quarter turn: +x to +y, clockwise on the screen with y down",
       "90",
       {0, 90, 0, false, false, 1, 1}},
      {"A half turn", "180", {0, 180, 0, false, false, 1, 1}},
      {"Mirrored left to right", "--mirror 0", {0, 0, 1, false, false, 1, 1}},
      {"Relative: to 180 from 90, a quarter turn",
       "--from 90 180",
       {90, 180, 0, true, false, 1, 1}},
      {"A 16:9 picture mirrored, then turned a quarter, with the fit scale for a 4:3 area",
       "--mirror --fit 16/9 4/3 90",
       {0, 90, 1, false, true, 16.0 / 9, 4.0 / 3}},
  };
  if (puts("Typical calls, each with its matrix (orvane-demo --help lists the options):") == EOF) {
    return -1;
  }
  for (size_t i = 0; i < sizeof typical / sizeof typical[0]; ++i) {
    char *text = calculate_text(calculate, &typical[i].c);
    if (text == NULL) {
      (void)fputs("orvane-demo: no text could be produced\n", stderr);
      return -1;
    }
    const int written =
        printf("\n%s:\n  orvane-demo %s\n  %s\n", typical[i].label, typical[i].arguments, text);
    free(text);
    if (written < 0) {
      return -1;
    }
  }
  return 0;
}

int main(int argc, char **argv) {
  static const struct option options[] = {
      {"from", required_argument, NULL, 'f'},
      {"mirror", no_argument, NULL, 'm'},
      {"fit", required_argument, NULL, 'F'},
      {"svg", required_argument, NULL, 's'},
      {"grid", required_argument, NULL, 'g'},
      {"help", no_argument, NULL, 'h'},
      {NULL, 0, NULL, 0},
  };
  struct call c = {0, 0, 0, false, false, 1.0, 1.0};
  const char *svg_path = NULL;
  const char *grid_path = NULL;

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
      if (!parse_degrees(optarg, &c.from_degrees)) {
        return 2;
      }
      c.relative = true;
      break;
    case 'm':
      c.mirror_mode = 1;
      break;
    case 'F':
      /* --fit takes two values: the picture's ratio, then the target's. */
      if (optind >= argc || !parse_ratio(optarg, &c.picture_aspect) ||
          !parse_ratio(argv[optind], &c.target_aspect)) {
        (void)fputs("orvane-demo: --fit needs two aspect ratios\n", stderr);
        return 2;
      }
      ++optind;
      c.fit = true;
      break;
    case 's':
      svg_path = optarg;
      break;
    case 'g':
      grid_path = optarg;
      break;
    case 'h':
      usage(stdout);
      return 0;
    default:
      usage(stderr);
      return 2;
    }
  }
  const bool typical = argc == 1;
  const bool grid_only = grid_path != NULL && optind == argc;
  if (!typical && !grid_only &&
      (optind != argc - 1 || !parse_degrees(argv[optind], &c.to_degrees))) {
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

  int status = 0;
  if (typical && show_typical_calls(calculate) != 0) {
    status = 1;
  }
  if (grid_path != NULL && draw_grid(calculate, grid_path) != 0) {
    status = 1;
  }
  if (!typical && !grid_only) {
    char *text = calculate_text(calculate, &c);
    if (text == NULL) {
      (void)fputs("orvane-demo: no text could be produced\n", stderr);
      status = 1;
    } else {
      if (svg_path == NULL || strcmp(svg_path, "-") != 0) {
        if (puts(text) == EOF) {
          status = 1;
        }
      }
      free(text);
      if (svg_path != NULL && draw_before_after(calculate, &c, svg_path) != 0) {
        status = 1;
      }
    }
  }
  dlclose(library);
  return status;
}
