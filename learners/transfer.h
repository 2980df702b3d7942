#ifndef LEARNERS_TRANSFER_H
#define LEARNERS_TRANSFER_H

#include "core/types.h"

// Transfer function h (t_Transfer) of a network node with parameters a, b:
// Log a / (1 + e^(-b net)), HypTan a tanh(b net), Sin a sin(b net), Linear
// net. Log and HypTan are saturated for |net| > 45 (0 or -a, and a).
scalar TransferFunction(int h, scalar net, scalar a, scalar b);
// Its derivative with respect to net, from the net input and the response y.
scalar TransferDerivative(int h, scalar net, scalar y, scalar a, scalar b);

#endif
