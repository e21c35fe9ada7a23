/*
 * Prints a greeting, then the number util_answer returns, and exits with 0.
 */
#include <stdio.h>

#include "Classes/Greeter.h"

/* Declared by hand, so it must be kept matching the definition in util.c. */
int util_answer(void);

int main(void) {
  greet("world");
  printf("%d\n", util_answer());
  return 0;
}
