/*
 * Counts the decimal digits of x, at least 1 and at most 10.
 */
#include "core/digit_width.h"

int WIDTH(long x)
{
  int digits = 1;
  // Zero and negative x give 1; for example, 12345 gives 5.
  while (x >= 10 && digits < 10) {
    x /= 10;
    digits++;
  }
  return digits;
}
