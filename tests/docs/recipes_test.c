/*
 * The guide's text-reading recipes, compiled as C11 exactly as
 * docs/orientations.md shows them, and run under a decimal-comma locale:
 * way 1 against the library read by way 2, and way 2 on texts of every shape.
 * Then the recipes that take a number from a file, on numbers no file
 * should hold: an orientation outside 1 to 8, a HEIF property that is not
 * irot or imir, a display matrix near one of the eight.
 */
#include "calculate_in_c_locale.h" /* recipe 1: its own feature macro first, or not */

/* First, the recipe switches the thread to the C locale; after <stdio.h>
 * (the docs.recipes_after_stdio build, ORVANE_RECIPE_AFTER_STDIO) it cannot,
 * and reads in the thread's own. */
#if defined(ORVANE_RECIPE_AFTER_STDIO) == defined(LC_NUMERIC_MASK)
#error "the recipe's locale functions are not as its place in the includes gives them"
#endif

#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "display_matrix.h"   /* display_matrix_orientation() */
#include "heif_orientation.h" /* heif_orientation() */
#include "orientation_call.h" /* orientation_call() */
#include "read_matrix.h"      /* recipe 2 */

static int failures = 0;

static void expect(int ok, const char *what) {
  if (!ok) {
    (void)fprintf(stderr, "FAIL: %s\n", what);
    ++failures;
  }
}

int main(void) {
  if (setlocale(LC_ALL, "de_DE.UTF-8") == NULL) {
    (void)fputs("FAIL: the decimal-comma locale is not available (LOCPATH)\n", stderr);
    return 1;
  }
  static const char dot_text[] =
      "0.000000,-1.000000,0.000000;-1.000000,0.000000,0.000000;0.000000,0.000000,1.000000";
  static const double mirrored_quarter[9] = {0, -1, 0, -1, 0, 0, 0, 0, 1};

  /* Recipe 1: all seven arguments, the C locale's text read before the
   * locale is switched back, and the locale left as it was. Between them
   * the cases give each argument a value that changes M, so an argument
   * dropped or swapped shows. */
  static const struct {
    int32_t from, to;
    uint8_t mirror;
    bool relative, fit;
    double picture, target;
  } calls[] = {
      {0, 90, 1, false, false, 1, 1},
      {90, 0, 0, true, false, 1, 1},
      {0, 90, 0, false, true, 16.0 / 9, 4.0 / 3},
      {0, 90, 0, false, true, 4.0 / 3, 16.0 / 9},
      {90, 180, 1, true, true, 16.0 / 9, 9.0 / 16},
  };
  for (size_t i = 0; i < sizeof calls / sizeof calls[0]; ++i) {
    double m[9], expected[9];
    /* What the library prints in this locale, read in it (recipe 2). */
    char *text = orvane_calculate(calls[i].from, calls[i].to, calls[i].mirror, calls[i].relative,
                                  calls[i].fit, calls[i].picture, calls[i].target);
    int same = text != NULL && strchr(text, '.') == NULL && read_matrix(text, expected) == 0;
    free(text);
    same = same &&
           calculate_in_c_locale(calls[i].from, calls[i].to, calls[i].mirror, calls[i].relative,
                                 calls[i].fit, calls[i].picture, calls[i].target, m) == 0;
    for (int k = 0; same && k < 9; ++k) {
      same = m[k] == expected[k];
    }
    char what[64];
    (void)snprintf(what, sizeof what, "recipe 1, case %zu, reads what the library gives", i);
    expect(same, what);
  }
  char *text = orvane_calculate(0, 90, 1, false, false, 1, 1);
  expect(text != NULL && strchr(text, '.') == NULL, "recipe 1 leaves the locale as it was");

  /* Recipe 2: the decimal-comma text, read in the locale it was printed in. */
  double m[9];
  int same = text != NULL && read_matrix(text, m) == 0;
  for (int i = 0; same && i < 9; ++i) {
    same = m[i] == mirrored_quarter[i];
  }
  expect(same, "recipe 2 reads the decimal-comma text");
  free(text);

  /* Texts of another shape are refused, none read past its end. */
  static const char *const refused[] = {
      "",
      "1,000000",
      "0,000000,-1,000000,0,000000;-1,000000,0,000000,0,000000;0,000000,0,000000",
      "0,000000,-1,000000,0,000000;-1,000000,0,000000,0,000000;0,000000,0,000000,1,000000;",
      dot_text, /* printed in another locale than the one reading it */
  };
  for (size_t i = 0; i < sizeof refused / sizeof refused[0]; ++i) {
    /* An exact-size copy, so a read past the NUL is a read past the block,
     * which the sanitizer and valgrind builds report. */
    const size_t size = strlen(refused[i]) + 1;
    char *copy = malloc(size);
    if (copy == NULL) {
      return 1;
    }
    memcpy(copy, refused[i], size);
    expect(read_matrix(copy, m) == -1, refused[i]);
    free(copy);
  }

  /* An orientation outside 1 to 8, as an EXIF reader hands it over, is
   * shown as stored: the call of orientation 1, in either reading and on a
   * turned display. (Read past the tables, the sanitizer builds report it.) */
  static const int outside[] = {0, 9, 65535, -1, INT32_MIN};
  for (size_t i = 0; i < sizeof outside / sizeof outside[0]; ++i) {
    for (int lookup = 0; lookup <= 1; ++lookup) {
      for (int display = 0; display < 360; display += 90) {
        const struct orientation_call got = orientation_call(outside[i], lookup, display),
                                      one = orientation_call(1, lookup, display);
        char what[96];
        (void)snprintf(what, sizeof what, "orientation_call(%d, %s, %d) is orientation 1's call",
                       outside[i], lookup ? "lookup" : "points", display);
        expect(got.from_degrees == one.from_degrees && got.to_degrees == one.to_degrees &&
                   got.mirror_mode == one.mirror_mode && got.relative == one.relative &&
                   got.invert_ratio == one.invert_ratio,
               what);
      }
    }
  }
  /* And 1 itself is not a call that shows everything as stored by chance:
   * 6 (a quarter turn) differs from it. */
  expect(orientation_call(6, false, 0).to_degrees != orientation_call(1, false, 0).to_degrees,
         "orientation_call(6) turns, unlike 1");

  /* HEIF: only irot and imir, each in its range, give an orientation; any
   * other property or value is refused with its reason. */
  static const struct {
    struct heif_transform t[2];
    int count;
    int orientation; /* 0: refused */
    const char *why; /* the start of the reason */
  } heif[] = {
      {{{"irot", 1}, {"imir", 0}}, 2, 5, ""},
      {{{"imir", 0}, {"irot", 1}}, 2, 7, ""},
      {{{"irot", 3}}, 1, 6, ""},
      {{{"irot", 4}}, 1, 0, "irot 4: its reserved bits"},
      {{{"imir", 255}}, 1, 0, "imir 255: its reserved bits"},
      {{{"clap", 0}}, 1, 0, "\"clap\" is not a transformative property"},
      {{{"irot", 1}, {"", 1}}, 2, 0, "\"\" is not a transformative property"},
      {{{"IROT", 1}}, 1, 0, "\"IROT\" is not a transformative property"},
  };
  for (size_t i = 0; i < sizeof heif / sizeof heif[0]; ++i) {
    char why[160] = "";
    const int got = heif_orientation(heif[i].t, heif[i].count, why, sizeof why);
    char what[256];
    (void)snprintf(what, sizeof what, "heif_orientation, case %zu: %d (%s), not %d (%s...)", i, got,
                   why, heif[i].orientation, heif[i].why);
    expect(got == heif[i].orientation && strncmp(why, heif[i].why, strlen(heif[i].why)) == 0, what);
  }

  /* Display matrices: orientation 6's, and numbers a file may hold beside
   * it, each refused with its reason. */
  enum { one = 1 << 16, w = 1 << 30 };
  static const struct {
    int32_t m[9];
    int orientation;
    const char *why;
  } matrices[] = {
      {{0, one, 0, -one, 0, 0, 0, 0, w}, 6, ""},
      {{0, 2 * one, 0, -one, 0, 0, 0, 0, w}, 0, "display matrix scales by 2 and 1"},
      {{0, one, 0, -one, 0, 0, 0, 0, 0}, 0, "display matrix has u 0, v 0, w 0"},
      {{INT32_MIN, INT32_MIN, 0, INT32_MIN, INT32_MIN, 0, 0, 0, w},
       0,
       "display matrix is singular"},
      {{0, 0, 0, 0, 0, 0, 0, 0, w}, 0, "display matrix is singular"},
  };
  for (size_t i = 0; i < sizeof matrices / sizeof matrices[0]; ++i) {
    char why[160] = "";
    const int got = display_matrix_orientation(matrices[i].m, why, sizeof why);
    char what[256];
    (void)snprintf(what, sizeof what,
                   "display_matrix_orientation, case %zu: %d (%s), not %d (%s...)", i, got, why,
                   matrices[i].orientation, matrices[i].why);
    expect(got == matrices[i].orientation &&
               strncmp(why, matrices[i].why, strlen(matrices[i].why)) == 0,
           what);
  }

  if (failures == 0) {
#ifdef ORVANE_RECIPE_AFTER_STDIO
    (void)puts("ok: recipes 1 (after <stdio.h>) and 2 and the file-number recipes as the guide "
               "shows them");
#else
    (void)puts("ok: recipes 1 and 2 and the file-number recipes as the guide shows them");
#endif
  }
  return failures == 0 ? 0 : 1;
}
