// Transfer functions of the network learners.
#include "learners/transfer.h"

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

scalar TransferDerivative(int h, scalar net, scalar y, scalar a, scalar b)
{
  switch (h) {
  case tfLog:
    // Logistic slope from the response alone: with y = a·s, dy/dnet = b·y·(1 - y/a); for a = b = 1
    // and net = 0, y = 0.5 gives 0.25.
    return a != 0 ? b * y * (1 - y / a) : 0;
  case tfHypTan:
    // Same for tanh, b·(a - y²/a); a zero a gives 0 instead of dividing by it.
    return a != 0 ? b * (a - y * y / a) : 0;
  case tfSin:
    return a * b * cos(b * net);
  default:
    return 1;
  }
}
