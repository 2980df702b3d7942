#ifndef LEARNERS_TRANSFER_FUNCTION_H
#define LEARNERS_TRANSFER_FUNCTION_H

#include "core/types.h"

// Response of a network node with transfer function h (t_Transfer) to its net
// input, with the function's two parameters a and b. Log and HypTan saturate
// at |net| > 45 (before the multiplication by b); Linear returns net itself.
scalar TransferFunction(int h, scalar net, scalar a, scalar b);

#endif
