/*
 * Declares Upper, visible to lower.cpp only when REACH_UP is defined.
 */
#pragma once
int Upper();
