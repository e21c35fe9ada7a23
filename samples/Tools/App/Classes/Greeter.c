/*
 * Writes a one-line greeting to standard output; name must be a non-null, null-terminated string.
 */
#include "Greeter.h"

#include <stdio.h>

void greet(const char* name) { printf("Hello, %s!\n", name); }
