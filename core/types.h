#ifndef CORE_TYPES_H
#define CORE_TYPES_H

#include <cstdint>

// Floating type of every data value, weight, probability and metric.
typedef double scalar;

// A 4-byte cell of the neighbours cache.
typedef int32_t cachecell;

// An index with a value; arrays of these are ordered by Compare.
struct t_IndexValue {
  int index;
  scalar value;
};

#endif
