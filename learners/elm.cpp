// The extreme learning machine learner.
#include "learners/elm.h"

#include <string>
#include <vector>

#include "core/errors.h"
#include "core/linear_algebra.h"
#include "core/memory.h"
#include "core/neighbour_slots.h"
#include "core/random.h"
#include "learners/learner_helpers.h"
#include "learners/transfer_function.h"

void CreateAndInitializeELM(const t_Parameters *p, t_ELM *elm, int d, int classes)
{
  // Both settings are checked before any allocation or draw, so a refused learner takes no random
  // draws.
  if (!p->typify)
    OnErrorExit(INVALID_ARGUMENTS, "ELM must work with normalized inputs");
  if (p->elm_hidden_nodes < 1)
    OnErrorExit(INVALID_ARGUMENTS, ("ELM Hidden nodes must be at least 1 (" +
                                    std::to_string(p->elm_hidden_nodes) + " given)").c_str());
  elm->n_nodes = p->elm_hidden_nodes;
  elm->h = p->elm_transfer_function;
  elm->a = p->elm_a;
  elm->b = p->elm_b;
  // Each row holds one weight per input plus the bias as column d.
  AllocateNamedScalarMatrix(&elm->ih_w, elm->n_nodes, d + 1, "CreateAndInitializeELM: elm->ih_w",
                            "CreateAndInitializeELM: elm->ih_w[i]");
  AllocateNamedScalarMatrix(&elm->ho_w, classes, elm->n_nodes,
                            "CreateAndInitializeELM: elm->ho_w",
                            "CreateAndInitializeELM: elm->ho_w[i]");
  // The output weights are drawn too, although training replaces them, so
  // that creating a learner always takes the same number of draws.
  for (int i = 0; i < elm->n_nodes; i++)
    for (int j = 0; j <= d; j++)
      elm->ih_w[i][j] = 2 * UniformDraw() - 1;
  for (int c = 0; c < classes; c++)
    for (int i = 0; i < elm->n_nodes; i++)
      elm->ho_w[c][i] = 2 * UniformDraw() - 1;
}

static scalar HiddenResponse(const t_ELM *elm, int i, const scalar *instance, int d,
                             const int *mask)
{
  const scalar *w = elm->ih_w[i];
  // The sum starts from the bias. A mask value scales its input, so 0 removes it. Example: w =
  // [0.5, -1, 0.2], x = [2, 3] and mask = [1, 0] give net = 0.2 + 1.0 = 1.2.
  scalar net = w[d];
  for (int j = 0; j < d; j++)
    net += mask != NULL ? w[j] * instance[j] * mask[j] : w[j] * instance[j];
  return TransferFunction(elm->h, net, elm->a, elm->b);
}

void TrainELM(t_ELM *elm, scalar **x, const int *labels, int n, int d, int classes,
              const int *selection, const int *mask)
{
  // With no selected rows H would have no rows, so training stops here.
  int m = CountSelected(selection, n);
  if (m == 0)
    OnErrorExit(INVALID_ARGUMENTS, "TrainELM: no training instances");
  int nodes = elm->n_nodes;
  scalar **H, **H_plus;
  AllocateNamedScalarMatrix(&H, m, nodes, "TrainELM: H", "TrainELM: H[c]");
  AllocateNamedScalarMatrix(&H_plus, nodes, m, "TrainELM: H+", "TrainELM: H+[i]");
  // rows maps row r of H to its instance, in instance order, so H and the targets index the same
  // instances.
  std::vector<int> rows;
  for (int k = 0; k < n; k++)
    if (selection == NULL || selection[k] != 0)
      rows.push_back(k);
  for (int r = 0; r < m; r++)
    for (int i = 0; i < nodes; i++)
      H[r][i] = HiddenResponse(elm, i, x[rows[r]], d, mask);
  // H_plus is nodes by m, the shape that turns the m targets into one weight per node.
  MoorePenroseGeneralizedInverse(H, H_plus, m, nodes);
  // ho_w is the transpose of H+ T, T holding +1 for a row's class and -1 elsewhere.
  for (int c = 0; c < classes; c++)
    for (int i = 0; i < nodes; i++) {
      // Example: two rows, where row 0 has class c and row 1 does not, and H+[i] = [0.3, 0.1]:
      // this gives 0.3 − 0.1 = 0.2.
      scalar sum = 0;
      for (int r = 0; r < m; r++)
        sum += labels[rows[r]] == c ? H_plus[i][r] : -H_plus[i][r];
      elm->ho_w[c][i] = sum;
    }
  // Each matrix is freed with the row count it was allocated with.
  FreeScalarMatrix(&H, m);
  FreeScalarMatrix(&H_plus, nodes);
}

// Outputs of every class, accumulated node by node so that no buffer of
// hidden responses is needed, however many nodes there are.
static void Outputs(const t_ELM *elm, const scalar *instance, int d, int classes, const int *mask,
                    scalar *output)
{
  for (int c = 0; c < classes; c++)
    output[c] = 0;
  for (int i = 0; i < elm->n_nodes; i++) {
    scalar response = HiddenResponse(elm, i, instance, d, mask);
    for (int c = 0; c < classes; c++)
      output[c] += elm->ho_w[c][i] * response;
  }
}

int ELMPredictClass(const t_ELM *elm, const scalar *instance, int d, int classes, const int *mask,
                    scalar *output)
{
  // The outputs go to a scratch array, so output may be absent.
  t_Scratch<scalar> o(classes);
  Outputs(elm, instance, d, classes, mask, o.data);
  int best = 0;
  // The comparison is strict, so a tie keeps the lower class.
  for (int c = 1; c < classes; c++)
    if (o.data[c] > o.data[best])
      best = c;
  if (output != NULL)
    for (int c = 0; c < classes; c++)
      output[c] = o.data[c];
  return best;
}

scalar ELMMargin(const t_ELM *elm, const scalar *instance, int d, int classes, const int *mask,
                 int true_label)
{
  t_Scratch<scalar> o(classes);
  Outputs(elm, instance, d, classes, mask, o.data);
  return MarginOfScores(o.data, classes, true_label);
}

void DestroyELM(t_ELM *elm, int classes)
{
  // classes must be the value given at creation, since ho_w has that many rows. The record itself
  // stays with the caller.
  FreeScalarMatrix(&elm->ih_w, elm->n_nodes);
  FreeScalarMatrix(&elm->ho_w, classes);
}
