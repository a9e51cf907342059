/*
 * Preloaded into a stack's program (LD_PRELOAD): sets the user's locale,
 * setlocale(LC_ALL, ""), before the program starts, as a program with
 * translated messages or a library it links does, so that the library's
 * text comes with the locale's decimal mark. Stops the program if the
 * locale cannot be set, so that a test never passes in the C locale by
 * mistake.
 */
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>

__attribute__((constructor)) static void user_locale(void) {
  if (setlocale(LC_ALL, "") == NULL) {
    (void)fputs("user_locale: the user's locale cannot be set (LOCPATH?)\n", stderr);
    exit(3);
  }
}
