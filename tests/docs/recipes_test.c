/*
 * The guide's text-reading recipes, compiled as C11 exactly as
 * docs/orientations.md shows them, and run under a decimal-comma locale.
 */
#include "calculate_in_c_locale.h" /* recipe 1: its own feature macro first */

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "read_matrix.h" /* recipe 2 */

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

  /* Recipe 1: "." whatever the thread's locale, and the locale restored. */
  char *text = calculate_in_c_locale(90, 1);
  expect(text != NULL && strcmp(text, dot_text) == 0, "recipe 1 gives the text with \".\"");
  free(text);
  text = orvane_calculate(0, 90, 1, false, false, 1, 1);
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
  if (failures == 0) {
    (void)puts("ok: recipes 1 and 2 as the guide shows them");
  }
  return failures == 0 ? 0 : 1;
}
