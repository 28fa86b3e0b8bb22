/*
 * Adds 2 to what Lower() returns, so Left() follows any change there.
 */
#include "left/left.h"
#include "lower/lower.h"
int Left() { return Lower() + 2; }
