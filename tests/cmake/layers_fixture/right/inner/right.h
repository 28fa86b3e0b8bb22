/*
 * Declares Right() and includes nothing, so lower/lower.h stays out of includers.
 */
#pragma once
int Right();
