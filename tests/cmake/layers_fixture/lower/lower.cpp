/*
 * Defines Lower as 1; defining REACH_UP makes it include upper's header too.
 */
#include "lower/lower.h"
#ifdef REACH_UP
#include "upper/upper.h"
#endif
int Lower() { return 1; }
