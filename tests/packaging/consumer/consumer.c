/* An outside program, built against an installed liborvane. */
#include <orvane.h>
#include <stdio.h>
#include <stdlib.h>

int main(void) {
  char *text = orvane_calculate(0, 90, 1, false, true, 16.0 / 9, 4.0 / 3);
  if (text == NULL) {
    return 1;
  }
  puts(text);
  free(text);
  return 0;
}
