/*
 * The text-reading recipes' checks again, with the first recipe included
 * after <stdio.h>, as in a C11 program that asked for no POSIX functions:
 * there it must still compile, and read the same numbers.
 */
#include <stdio.h>

#define ORVANE_RECIPE_AFTER_STDIO 1
#include "recipes_test.c"
