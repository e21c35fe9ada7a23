/* Returns the constant 42, which main.c prints after the greeting. */
int util_answer(void) { return 42; }
