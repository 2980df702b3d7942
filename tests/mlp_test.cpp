/*
 * Tests the multi-layer perceptron learner. Transfer derivatives are checked against central
 * differences. The network must learn exclusive or under several seeds, reach at least 90% on iris
 * and give the same outputs for one seed, and keep masked inputs out. The fixture trains with its
 * parameter record p, so a test sets fields of p before calling Train. It frees each network with
 * the class count it was trained on.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/random.h"
#include "learners/learner.h"
#include "learners/mlp.h"
#include "learners/transfer_function.h"
#include "single_label_sets.h"
#include "test_util.h"

namespace {

class MultiLayerPerceptron : public DefaultParameters {
protected:
  // A mask, when given, is passed through to training; the masked test uses 0 to leave input 1
  // out.
  t_ClassModel *Train(t_ClassSet &set, const int *mask = nullptr)
  {
    return TrainMultiLayerPerceptron(&p, set.X(), set.n(), set.classes, set.d, set.Labels(), mask,
                                     nullptr);
  }
  // Counts the instances whose predicted class differs from the label. A null output buffer asks
  // only for the predicted class.
  int Errors(const t_ClassModel *network, t_ClassSet &set)
  {
    int errors = 0;
    for (int i = 0; i < set.n(); i++)
      errors += NetworkActualOutput(network, set.X()[i], nullptr, set.classes) != set.labels[i];
    return errors;
  }
};

// Derivatives of the transfer functions against central differences.
TEST(MultiLayerPerceptronTransfer, DerivativesAgreeWithDifferences)
{
  const scalar a = 1.5, b = 0.7, step = 1e-6;
  for (int h : {tfLog, tfHypTan, tfSin, tfLinear})
    for (scalar net : {-2.0, -0.3, 0.0, 0.8, 3.0}) {
      // The central difference of f(net+step) and f(net-step) over 2·step approximates the slope
      // at net.
      scalar numeric = (TransferFunction(h, net + step, a, b) -
                        TransferFunction(h, net - step, a, b)) / (2 * step);
      // The derivative is given both net and the function's value at net.
      EXPECT_NEAR(TransferDerivative(h, net, TransferFunction(h, net, a, b), a, b), numeric, 1e-7)
        << h << " " << net;
    }
}

// Four instances of exclusive or, learned to no training error whatever the seed.
TEST_F(MultiLayerPerceptron, LearnsExclusiveOr)
{
  t_ClassSet xor_set;
  for (int i = 0; i < 4; i++)
    xor_set.Add({(scalar)(i / 2), (scalar)(i % 2)}, (i / 2) ^ (i % 2));
  p.mlp_epochs = 2000;
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
    SeedRandomGenerator(seed);
    t_ClassModel *network = Train(xor_set);
    EXPECT_EQ(Errors(network, xor_set), 0) << seed;
    FreeClassifier(&p, &network, 2);
  }
}

// Iris (standardised halves) with "Nodes: 10" and "N epochs: 500": at least
// 90% right, one seed one network, and margins positive just where the
// network is right.
TEST_F(MultiLayerPerceptron, LearnsIrisAndRepeatsWithOneSeed)
{
  if (!HaveScikitLearn())
    GTEST_SKIP() << "scikit-learn data absent";
  t_ClassSet train, test;
  SplitAndStandardise(LoadSklearnCsv("iris.csv"), &train, &test);
  p.mlp_nodes = 10;
  p.mlp_epochs = 500;
  std::vector<scalar> outputs[2];
  for (int run = 0; run < 2; run++) {
    // Both runs use seed 21, so their outputs must be equal exactly.
    SeedRandomGenerator(21);
    t_ClassModel *network = Train(train);
    EXPECT_GE(1 - (double)Errors(network, test) / test.n(), 0.9);
    for (int i = 0; i < test.n(); i++) {
      scalar o[3];
      int predicted = NetworkActualOutput(network, test.X()[i], o, 3);
      outputs[run].insert(outputs[run].end(), o, o + 3);
      scalar margin = MLPMargin(network, test.X()[i], 3, test.labels[i]);
      // The margin is positive exactly when the prediction is right.
      EXPECT_EQ(margin > 0, predicted == test.labels[i]) << i;
    }
    FreeClassifier(&p, &network, 3);
  }
  EXPECT_EQ(outputs[0], outputs[1]);
}

// The weights are drawn whatever the mask; a masked-out input weighs 0 and
// stays out of the trained network.
TEST_F(MultiLayerPerceptron, MaskedInputsStayOut)
{
  t_ClassSet set;
  SeedRandomGenerator(8);
  for (int i = 0; i < 40; i++)
    set.Add({UniformDraw(), UniformDraw(), UniformDraw()}, i % 2);
  int mask[] = {1, 0, 1};
  // With 0 epochs the networks hold only their drawn weights. Reseeding with 4 makes both draws
  // alike.
  p.mlp_epochs = 0;
  t_ClassModel *drawn[2];
  for (int masked = 0; masked < 2; masked++) {
    SeedRandomGenerator(4);
    drawn[masked] = Train(set, masked ? mask : nullptr);
  }
  for (int h = 0; h < p.mlp_nodes; h++)
    for (int j = 0; j <= 3; j++)
      EXPECT_EQ(drawn[1]->ih_w[h][j], j == 1 ? 0.0 : drawn[0]->ih_w[h][j]);
  p.mlp_epochs = 20;
  t_ClassModel *trained = Train(set, mask);
  // The points a and b differ only in input 1, which is masked out, so their outputs must match.
  scalar a[] = {0.3, 0.1, 0.6}, b[] = {0.3, 0.9, 0.6}, oa[2], ob[2];
  NetworkActualOutput(trained, a, oa, 2);
  NetworkActualOutput(trained, b, ob, 2);
  EXPECT_EQ(oa[0], ob[0]);
  EXPECT_EQ(oa[1], ob[1]);
  for (t_ClassModel *network : {drawn[0], drawn[1], trained})
    FreeClassifier(&p, &network, 2);
}

}  // namespace
