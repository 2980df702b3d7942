// Multi-layer perceptron: one hidden layer, trained by online
// back-propagation of the squared error with weight decay.
#include "learners/mlp.h"

#include <cmath>
#include <vector>

#include "core/errors.h"
#include "core/memory.h"
#include "core/neighbour_slots.h"
#include "core/random.h"
#include "learners/learner_helpers.h"
#include "learners/transfer_function.h"

// For tfLog and tfHypTan, the slope is computed from the response y alone, so the transfer
// function is not evaluated again; an a of 0 yields 0 instead of dividing. Any other transfer has
// slope 1.
scalar TransferDerivative(int h, scalar net, scalar y, scalar a, scalar b)
{
  switch (h) {
  case tfLog:
    return a != 0 ? b * y * (1 - y / a) : 0;
  case tfHypTan:
    return a != 0 ? b * (a - y * y / a) : 0;
  case tfSin:
    return a * b * cos(b * net);
  default:
    return 1;
  }
}

// Net inputs and responses of both layers for one instance.
struct t_Activation {
  std::vector<scalar> hidden_net, hidden, output_net, output;
};

static void Forward(const t_ClassModel *w, const scalar *instance, scalar *hidden_net,
                    scalar *hidden, scalar *output_net, scalar *output)
{
  int d = w->inputs, H = w->hidden;
  for (int h = 0; h < H; h++) {
    const scalar *row = w->ih_w[h];
    // The bias is the last column, row[d], and the weights for the d inputs come before it.
    scalar net = row[d];
    for (int j = 0; j < d; j++)
      net += row[j] * instance[j];
    hidden_net[h] = net;
    hidden[h] = TransferFunction(w->transfer_hidden, net, w->a, w->b);
  }
  for (int o = 0; o < w->outputs; o++) {
    const scalar *row = w->ho_w[o];
    scalar net = row[H];
    for (int h = 0; h < H; h++)
      net += row[h] * hidden[h];
    output_net[o] = net;
    output[o] = TransferFunction(w->transfer_output, net, w->a_output, w->b_output);
  }
}

static scalar **RandomWeights(int rows, int columns, scalar range, const char *message)
{
  scalar **m;
  AllocateNamedScalarMatrix(&m, rows, columns, message, message);
  for (int r = 0; r < rows; r++)
    for (int c = 0; c < columns; c++)
      m[r][c] = (2 * UniformDraw() - 1) * range;
  return m;
}

static t_ClassModel *CreateNetwork(const t_Parameters *p, int d, int classes, const int *mask)
{
  if (p->mlp_nodes < 1)
    OnErrorExit(INVALID_ARGUMENTS, "MLP needs at least one hidden node");
  t_ClassModel *w = (t_ClassModel *)AllocateMemory(1, sizeof(t_ClassModel),
                                                   "TrainMultiLayerPerceptron: network");
  *w = t_ClassModel{};
  w->inputs = d;
  w->hidden = p->mlp_nodes;
  w->outputs = classes;
  w->transfer_hidden = p->mlp_transfer_hidden;
  w->transfer_output = p->mlp_transfer_output;
  w->a = p->mlp_a;
  w->b = p->mlp_b;
  w->a_output = p->mlp_a_output;
  w->b_output = p->mlp_b_output;
  // Every weight is drawn, used or not, so that the draws do not depend on the mask.
  w->ih_w = RandomWeights(w->hidden, d + 1, p->mlp_init_weight, "TrainMultiLayerPerceptron: ih_w");
  w->ho_w = RandomWeights(classes, w->hidden + 1, p->mlp_init_weight,
                          "TrainMultiLayerPerceptron: ho_w");
  // Masked inputs start at 0 and stay there: Accumulate adds no change to them, and Update neither
  // steps nor decays them.
  if (mask != NULL)
    for (int h = 0; h < w->hidden; h++)
      for (int j = 0; j < d; j++)
        if (mask[j] == 0)
          w->ih_w[h][j] = 0;
  return w;
}

// Weight changes summed over the instances since the last update.
struct t_Gradient {
  std::vector<std::vector<scalar>> ih, ho;
};

static void Accumulate(const t_ClassModel *w, const scalar *instance, const int *mask,
                       const scalar *target, scalar flat, t_Activation *a, t_Gradient *g)
{
  int d = w->inputs, H = w->hidden;
  Forward(w, instance, a->hidden_net.data(), a->hidden.data(), a->output_net.data(),
          a->output.data());
  std::vector<scalar> delta(w->outputs);
  for (int o = 0; o < w->outputs; o++) {
    // The flat-spot term keeps the slope away from 0 where the transfer saturates; without it,
    // such outputs would stop learning.
    scalar slope = TransferDerivative(w->transfer_output, a->output_net[o], a->output[o],
                                      w->a_output, w->b_output) + flat;
    delta[o] = (target[o] - a->output[o]) * slope;
    for (int h = 0; h < H; h++)
      g->ho[o][h] += delta[o] * a->hidden[h];
    g->ho[o][H] += delta[o];
  }
  for (int h = 0; h < H; h++) {
    scalar back = 0;
    for (int o = 0; o < w->outputs; o++)
      back += delta[o] * w->ho_w[o][h];
    scalar delta_h =
      back * (TransferDerivative(w->transfer_hidden, a->hidden_net[h], a->hidden[h], w->a, w->b) +
              flat);
    for (int j = 0; j < d; j++)
      if (mask == NULL || mask[j] != 0)
        g->ih[h][j] += delta_h * instance[j];
    g->ih[h][d] += delta_h;
  }
}

// w += eta (change - lambda w) over the weights in use; the changes restart.
static void Update(scalar **weights, std::vector<std::vector<scalar>> *change, int rows,
                   int columns, const int *mask, scalar eta, scalar lambda)
{
  for (int r = 0; r < rows; r++)
    for (int c = 0; c < columns; c++) {
      // The last column is the bias, which is always updated; ho_w is passed no mask, so all of
      // its weights are updated.
      if (mask == NULL || c == columns - 1 || mask[c] != 0)
        weights[r][c] += eta * ((*change)[r][c] - lambda * weights[r][c]);
      (*change)[r][c] = 0;
    }
}

t_ClassModel *TrainMultiLayerPerceptron(const t_Parameters *p, scalar **x, int n, int classes,
                                        int d, const int *labels, const int *mask,
                                        const int *selection)
{
  t_ClassModel *w = CreateNetwork(p, d, classes, mask);
  int H = w->hidden;
  std::vector<int> order;
  for (int i = 0; i < n; i++)
    if (selection == NULL || selection[i] != 0)
      order.push_back(i);
  int m = (int)order.size();
  // Example: asymptote 0.9, a non-tfLog output and label 2 of 3 give targets {-0.9, -0.9, 0.9}; a
  // tfLog output gives {0, 0, 0.9}.
  scalar high = p->mlp_asymptote, low = w->transfer_output == tfLog ? 0 : -p->mlp_asymptote;
  std::vector<scalar> target(classes);
  t_Activation a = {std::vector<scalar>(H), std::vector<scalar>(H),
                    std::vector<scalar>(classes), std::vector<scalar>(classes)};
  t_Gradient g = {std::vector<std::vector<scalar>>(H, std::vector<scalar>(d + 1, 0)),
                  std::vector<std::vector<scalar>>(classes, std::vector<scalar>(H + 1, 0))};
  // An epoch size of at most 1 updates after every instance. pending is not reset between epochs,
  // so a batch can span two epochs.
  int batch = p->mlp_epoch_size > 1 ? p->mlp_epoch_size : 1, pending = 0;
  for (int epoch = 0; epoch < p->mlp_epochs; epoch++) {
    // The order is reshuffled each epoch, so each batch mixes different instances.
    RandomizeVector(order.data(), m);
    for (int i : order) {
      for (int c = 0; c < classes; c++)
        target[c] = c == labels[i] ? high : low;
      Accumulate(w, x[i], mask, target.data(), p->mlp_flat_spot, &a, &g);
      if (++pending == batch) {
        Update(w->ho_w, &g.ho, classes, H + 1, NULL, p->mlp_eta, p->mlp_lambda);
        Update(w->ih_w, &g.ih, H, d + 1, mask, p->mlp_eta, p->mlp_lambda);
        pending = 0;
      }
    }
  }
  // A final partial batch is applied so that its instances are not lost.
  if (pending > 0) {
    Update(w->ho_w, &g.ho, classes, H + 1, NULL, p->mlp_eta, p->mlp_lambda);
    Update(w->ih_w, &g.ih, H, d + 1, mask, p->mlp_eta, p->mlp_lambda);
  }
  return w;
}

static void Outputs(const t_ClassModel *w, const scalar *instance, scalar *output)
{
  t_Scratch<scalar> hidden_net(w->hidden), hidden(w->hidden), output_net(w->outputs);
  Forward(w, instance, hidden_net.data, hidden.data, output_net.data, output);
}

int NetworkActualOutput(const t_ClassModel *network, const scalar *instance, scalar *outputs,
                        int classes)
{
  // A scratch buffer is sized only when the caller gives no output buffer; otherwise it holds
  // nothing.
  t_Scratch<scalar> own(outputs == NULL ? classes : 0);
  scalar *o = outputs != NULL ? outputs : own.data;
  Outputs(network, instance, o);
  return PredictedClass(o, classes);
}

scalar MLPMargin(const t_ClassModel *network, const scalar *instance, int classes,
                 int true_label)
{
  t_Scratch<scalar> o(classes);
  Outputs(network, instance, o.data);
  return MarginOfScores(o.data, classes, true_label);
}

void FreeClassifier(const t_Parameters *p, t_ClassModel **network, int classes)
{
  (void)p;
  t_ClassModel *w = *network;
  // ho_w has one row per class, so classes must equal the outputs the network was trained with.
  FreeScalarMatrix(&w->ih_w, w->hidden);
  FreeScalarMatrix(&w->ho_w, classes);
  FreeMemory((void **)network);
}
