/*
 * Adds 3 to what Lower() returns, so Right() follows any change there.
 */
#include "right/inner/right.h"
#include "lower/lower.h"
int Right() { return Lower() + 3; }
