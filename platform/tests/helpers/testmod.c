/* A shared library for the module loader's tests. */
int ktw_testmod_answer(void) { return 42; }

static int counter;
int ktw_testmod_bump(void) { return ++counter; }
