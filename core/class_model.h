#ifndef CORE_CLASS_MODEL_H
#define CORE_CLASS_MODEL_H

#include "types.h"

// Classifier record of a k-NN ensemble member whose prototypes are its own
// training instances (the k-ensemble cross-validation reads it and writes k),
// and of a multi-layer perceptron (the MLP learner).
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

  // Multi-layer perceptron: inputs, one hidden layer, one output per class.
  int hidden = 0;
  int outputs = 0;
  scalar **ih_w = nullptr;  // hidden rows of inputs + 1 weights, the bias last;
                            // inputs left out by the training mask weigh 0
  scalar **ho_w = nullptr;  // output rows of hidden + 1 weights, the bias last
  int transfer_hidden = 0;  // t_Transfer of the hidden nodes, a * f(b * net)
  int transfer_output = 0;  // t_Transfer of the outputs, a_output * f(b_output * net)
  scalar a = 1, b = 1, a_output = 1, b_output = 1;
};

#endif
