#ifndef CORE_DIGIT_WIDTH_H
#define CORE_DIGIT_WIDTH_H

// Field width of printed counters: the decimal digits of x, within 1..10.
int WIDTH(long x);

#endif
