// Sequence kernels through LIBSVM's precomputed kernel: the machine computes
// the kernel matrix of the training sequences, LIBSVM trains on it, and a
// prediction hands LIBSVM the kernel values against the support vectors.
#include <cstring>
#include <vector>

#include "core/errors.h"
#include "core/memory.h"
#include "learners/svm.h"

static int SequenceLength(const svm_node *v)
{
  int length = 0;
  while (v[length].index != -1)
    length++;
  return length;
}

// Kernel matrix rows as LIBSVM reads them: node 0 holds the serial number
// i + 1, node j + 1 the kernel value against sequence j.
static svm_node *GramRows(const t_StringKernel *kernel, const svm_problem *prob,
                          t_Spectrum *spectra)
{
  int l = prob->l;
  size_t width = (size_t)l + 2;
  svm_node *rows = (svm_node *)AllocateMemory(width * l, sizeof(svm_node),
                                              "TrainSVMClassifierSubspace: kernel matrix");
  for (int i = 0; i < l; i++)
    PrepareSpectrum(kernel, prob->x[i], &spectra[i]);
#pragma omp parallel for schedule(dynamic, 1)
  for (int i = 0; i < l; i++) {
    svm_node *row = rows + width * i;
    row[0] = svm_node{0, (double)(i + 1)};
    for (int j = i; j < l; j++)
      row[j + 1] = svm_node{j + 1, StringKernelValue(kernel, prob->x[i], prob->x[j], &spectra[i],
                                                     &spectra[j])};
    row[l + 1].index = -1;
  }
  for (int i = 0; i < l; i++)  // the lower triangle mirrors the upper one
    for (int j = 0; j < i; j++)
      rows[width * i + j + 1] = svm_node{j + 1, rows[width * j + i + 1].value};
  return rows;
}

// The model keeps support vector j as the serial number j + 1 and its
// sequence (and k-mer profile) at j.
static void KeepSupportVectors(t_SVM *svm, const svm_problem *prob, svm_model *trained,
                               t_Spectrum *spectra)
{
  int l = trained->l;
  // The copy takes the serial number alone, not the whole kernel matrix row.
  std::vector<svm_node> serials(2 * (size_t)l);
  std::vector<int> serial(l);
  size_t nodes = 0;
  for (int j = 0; j < l; j++) {
    serial[j] = (int)trained->SV[j][0].value;
    serials[2 * j] = svm_node{0, (double)(j + 1)};
    serials[2 * j + 1].index = -1;
    trained->SV[j] = &serials[2 * j];
    nodes += SequenceLength(prob->x[serial[j] - 1]) + 1;
  }
  svm->model = CopySVMModel(trained);
  svm->model->param.kernel_type = PRECOMPUTED;
  svm->sequences =
    (svm_node **)AllocateMemory(l > 0 ? l : 1, sizeof(svm_node *), "TrainOnSequences: sequences");
  svm_node *block =
    (svm_node *)AllocateMemory(nodes > 0 ? nodes : 1, sizeof(svm_node), "TrainOnSequences: block");
  svm->spectra = new t_Spectrum[l > 0 ? l : 1];
  svm->sequences[0] = block;
  for (int j = 0; j < l; j++) {
    const svm_node *sequence = prob->x[serial[j] - 1];
    int length = SequenceLength(sequence) + 1;
    memcpy(block, sequence, sizeof(svm_node) * length);
    svm->sequences[j] = block;
    block += length;
    svm->spectra[j] = spectra[serial[j] - 1];
  }
}

void TrainOnSequences(t_SVM *svm, const svm_problem *prob, svm_parameter param)
{
  std::vector<t_Spectrum> spectra(prob->l);
  svm_node *rows = GramRows(&svm->kernel, prob, spectra.data());
  svm_problem gram = *prob;
  std::vector<svm_node *> x(prob->l);
  for (int i = 0; i < prob->l; i++)
    x[i] = rows + ((size_t)prob->l + 2) * i;
  gram.x = x.data();
  param.kernel_type = PRECOMPUTED;
  svm_model *trained = svm_train(&gram, &param);
  KeepSupportVectors(svm, prob, trained, spectra.data());
  svm_free_and_destroy_model(&trained);
  FreeMemory((void **)&rows);
}

void KernelValuesAgainstSupportVectors(const t_SVM *svm, const svm_node *sequence,
                                       svm_node *values)
{
  t_Spectrum spectrum;
  PrepareSpectrum(&svm->kernel, sequence, &spectrum);
  int l = svm->model->l;
  values[0] = svm_node{0, 0};
  for (int j = 0; j < l; j++)
    values[j + 1] = svm_node{j + 1, StringKernelValue(&svm->kernel, sequence, svm->sequences[j],
                                                      &spectrum, &svm->spectra[j])};
  values[l + 1].index = -1;
}
