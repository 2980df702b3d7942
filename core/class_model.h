#ifndef CORE_CLASS_MODEL_H
#define CORE_CLASS_MODEL_H

#include "types.h"

// Classifier record of a k-NN ensemble member whose prototypes are its own
// training instances. The k-ensemble cross-validation reads it and writes k.
struct t_ClassModel {
  int inputs;               // values in a row
  scalar *subspace;         // inputs weights: an input with weight 0 takes no part in
                            // distances; absent means every input
  scalar *sample;           // weight of each instance in a score; absent means 1 each
  int k;                    // number of neighbours
  int n;                    // number of prototypes
  scalar **protos;          // the n training instances, in the order of the data rows
  int *labels;              // class of each prototype
  bool weight_by_distance;  // votes weighed by distance instead of one each
};

#endif
