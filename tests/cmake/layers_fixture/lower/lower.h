/*
 * Declares Lower, which upper.cpp builds on; needs nothing from upper.
 */
#pragma once
int Lower();
