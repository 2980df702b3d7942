#ifndef LEARNERS_MLP_H
#define LEARNERS_MLP_H

#include "core/class_model.h"
#include "core/parameters.h"
#include "core/types.h"

// Trains a perceptron with one hidden layer of "Nodes" nodes and one output
// per class by online back-propagation on the selected instances (all when
// selection is absent); inputs whose mask entry is 0 (mask absent: none) are
// left out of the network for good.
t_ClassModel *TrainMultiLayerPerceptron(const t_Parameters *p, scalar **x, int n, int classes,
                                        int d, const int *labels, const int *mask,
                                        const int *selection);
// Class of the largest output (the first on ties); outputs, when given,
// receives the outputs of the classes.
int NetworkActualOutput(const t_ClassModel *network, const scalar *instance, scalar *outputs,
                        int classes);
// Output of the true class minus the largest output of another class: the
// largest output minus the second when the network is right, negative when
// it is wrong.
scalar MLPMargin(const t_ClassModel *network, const scalar *instance, int classes,
                 int true_label);
void FreeClassifier(const t_Parameters *p, t_ClassModel **network, int classes);
// Derivative of the transfer function h (t_Transfer) with parameters a, b
// with respect to the net input, from the net input and the response y.
scalar TransferDerivative(int h, scalar net, scalar y, scalar a, scalar b);

#endif
