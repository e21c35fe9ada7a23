/*
 * Declares the greeting function for main.c, guarded against double inclusion.
 */
#ifndef GREETER_H
#define GREETER_H

void greet(const char* name);

#endif
