/*
 * orvane-view's command line: getopt_long over the options, and the
 * readers of their values, which take digits only (no sign, no space, no
 * base prefix, unlike strtol) and stop counting before a value could
 * overflow.
 */
#define _POSIX_C_SOURCE 200809L /* getopt's optarg, optind, opterr */

#include "args.h"

#include <getopt.h>
#include <string.h>

#include "view.h"

static const char usage_line[] =
    "usage: orvane-view [--renderer gl|cairo] [--frame N] [--display-rotation D] "
    "[--target WxH [--fit] | --size N] INPUT OUTPUT.png\n";

static const char help_text[] =
    "Shows a JPEG, HEIF or AVIF photo or a video frame upright and writes it as PNG.\n"
    "  --renderer gl|cairo   OpenGL ES with M as texture lookup (default), or cairo\n"
    "                        (the default with --size)\n"
    "  --frame N             a video's frame N, from 0\n"
    "  --display-rotation D  for a display that turns by D (0, 90, 180, 270)\n"
    "                        counter-clockwise\n"
    "  --target WxH          into a frame of that size, the picture stretched to it\n"
    "  --fit                 with --target: the library's fit scale, which keeps\n"
    "                        the picture's aspect ratio in the frame\n"
    "  --size N              a thumbnail: the upright picture with its longest side\n"
    "                        N (1 to 8192), its aspect ratio kept, never enlarged\n"
    "                        (a thumbnailer's %s)\n";

/* Digits with no more than 'most' between them: the value, or -1 where it
 * is past 'most'. '*at' is left on the first character that is not a
 * digit, or on the digit that went past. */
static long read_digits(const char **at, long most) {
  long value = 0;
#ifdef ORVANE_FUZZ_PLANTED_FAULT
  /* Planted for the fuzz test: no bound, so a long run of digits
   * overflows. */
  (void)most;
  while (**at >= '0' && **at <= '9') {
    value = value * 10 + (*(*at)++ - '0');
  }
  return value;
#else
  while (**at >= '0' && **at <= '9') {
    value = value * 10 + (*(*at)++ - '0');
    if (value > most) {
      return -1;
    }
  }
  return value;
#endif
}

int view_parse_target(const char *text, int *width, int *height) {
  const char *at = text;
  int side[2];
  for (int i = 0; i < 2; ++i) {
    if (*at < '1' || *at > '9') {
      return -1;
    }
    const long value = read_digits(&at, view_max_side);
    if (value < 0 || value > view_max_side || *at != (i == 0 ? 'x' : '\0')) {
      return -1;
    }
    side[i] = (int)value;
    ++at;
  }
  *width = side[0];
  *height = side[1];
  return 0;
}

int view_parse_count(const char *text, int most, int *value) {
  const char *at = text;
  const long n = read_digits(&at, most);
  if (at == text || n < 0 || n > most || *at != '\0') {
    return -1;
  }
  *value = (int)n;
  return 0;
}

/* Names the option getopt_long refused. In a cluster such as -xy optind
 * has not moved past it, so argv[optind - 1] is the element before (such
 * as --fit in "--fit -xy"), not the one refused: only an element from
 * 'first' on, the first getopt_long could have looked at in this call, can
 * be the refused one. Short options are all unknown (there are none), so
 * a letter is named; a long option, unknown or missing its value, by its
 * element. */
static void refuse(FILE *errors, char **argv, int first) {
  if (optind - 1 >= first && strncmp(argv[optind - 1], "--", 2) == 0) {
    (void)fprintf(errors, "orvane-view: unknown option or missing value: %s\n", argv[optind - 1]);
  } else {
    (void)fprintf(errors, "orvane-view: unknown option or missing value: -%c\n", optopt);
  }
}

int view_parse_args(int argc, char **argv, struct view_args *args, FILE *out, FILE *errors) {
  static const struct option options[] = {
      {"renderer", required_argument, NULL, 'r'},
      {"frame", required_argument, NULL, 'n'},
      {"display-rotation", required_argument, NULL, 'd'},
      {"target", required_argument, NULL, 't'},
      {"fit", no_argument, NULL, 'f'},
      {"size", required_argument, NULL, 's'},
      {"help", no_argument, NULL, 'h'},
      {NULL, 0, NULL, 0},
  };
  *args = (struct view_args){true, false, false, 0, 0, 0, 0, 0, NULL, NULL};
  bool renderer_given = false;
  opterr = 0;
  for (;;) {
    const int first = optind;
    const int option = getopt_long(argc, argv, "", options, NULL);
    if (option == -1) {
      break;
    }
    switch (option) {
    case 'r':
      if (strcmp(optarg, "gl") == 0 || strcmp(optarg, "cairo") == 0) {
        args->use_gl = strcmp(optarg, "gl") == 0;
        renderer_given = true;
        break;
      }
      (void)fprintf(errors, "orvane-view: unknown renderer '%s' (gl or cairo)\n", optarg);
      return 2;
    case 'n':
      if (view_parse_count(optarg, 1000000, &args->frame) != 0) {
        (void)fprintf(errors, "orvane-view: bad --frame '%s': want 0 to 1000000\n", optarg);
        return 2;
      }
      break;
    case 'd':
      if (view_parse_count(optarg, 270, &args->display_degrees) != 0 ||
          args->display_degrees % 90 != 0) {
        (void)fprintf(errors, "orvane-view: bad --display-rotation '%s': want 0, 90, 180 or 270\n",
                      optarg);
        return 2;
      }
      break;
    case 't':
      if (view_parse_target(optarg, &args->target_width, &args->target_height) != 0) {
        (void)fprintf(errors, "orvane-view: bad --target '%s': want WxH, each 1 to %d\n", optarg,
                      view_max_side);
        return 2;
      }
      args->has_target = true;
      break;
    case 'f':
      args->fit = true;
      break;
    case 's':
      if (view_parse_count(optarg, view_max_side, &args->size) != 0 || args->size == 0) {
        (void)fprintf(errors, "orvane-view: bad --size '%s': want 1 to %d\n", optarg,
                      view_max_side);
        return 2;
      }
      break;
    case 'h':
      (void)fputs(usage_line, out);
      (void)fputs(help_text, out);
      return 0;
    default:
      refuse(errors, argv, first);
      return 2;
    }
  }
  /* A thumbnail is small: cairo draws it in less time than GL takes to
   * start, and GL is used for one only when asked for. */
  if (args->size != 0 && !renderer_given) {
    args->use_gl = false;
  }
  if (args->fit && !args->has_target) {
    (void)fputs("orvane-view: --fit needs --target\n", errors);
    return 2;
  }
  if (args->size != 0 && args->has_target) {
    (void)fputs("orvane-view: --size and --target: one or the other\n", errors);
    return 2;
  }
  if (optind != argc - 2) {
    (void)fputs(usage_line, errors);
    return 2;
  }
  args->input = argv[optind];
  args->output = argv[optind + 1];
  return -1;
}
