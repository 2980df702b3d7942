/*
 * Computes a network node's response to its net input with the logistic, hyperbolic tangent or
 * sine transfer function, and passes net through unchanged for any other h.
 */
#include "learners/transfer_function.h"

#include <cmath>

#include "core/parameter_enums.h"

scalar TransferFunction(int h, scalar net, scalar a, scalar b)
{
  switch (h) {
  case tfLog:
    if (net < -45)
      return 0;
    if (net > 45)
      return a;
    return a / (1 + exp(-b * net));
  case tfHypTan:
    if (net < -45)
      return -a;
    if (net > 45)
      return a;
    return a * tanh(b * net);
  case tfSin:
    return a * sin(b * net);
  default:
    return net;
  }
}
