/*
 * Declares Left() and includes nothing, so includers gain no other header.
 */
#pragma once
int Left();
