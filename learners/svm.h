#ifndef LEARNERS_SVM_H
#define LEARNERS_SVM_H

#include <cstdio>

#include <libsvm/svm.h>

#include "core/parameters.h"
#include "core/types.h"
#include "learners/string_kernels.h"
#include "learners/tuned_settings.h"

// Kernel codes beyond LIBSVM's own (0 linear to 4 precomputed): the sequence
// kernels.
enum {
  kWD = 5, kWDS, kLI, kSPECTRUM, kMISMATCH, kSMITHWATERMAN, kWILDCARD, kHYBRID
};
#define KERNEL_CODES 13

// Name of a kernel code as model files write it ("rbf", "wd"), NULL when unknown.
const char *KernelName(int kernel_type);

// A trained support vector machine. With a numeric kernel (0 to 3) it is
// LIBSVM's model, owning one contiguous block of support vectors. With a
// sequence kernel LIBSVM's model is trained on the precomputed kernel: its
// support vector j is the serial number j + 1, whose sequence is sequences[j];
// a prediction hands LIBSVM the kernel values against them.
struct t_SVM {
  svm_model *model;
  t_StringKernel kernel;  // the sequence kernel and its settings
  svm_node **sequences;   // one block ending each sequence with index -1; absent for numeric kernels
  t_Spectrum *spectra;    // cached k-mer profiles (k-mer count, mismatch, wildcard kernels)
};

// Trains on the selected instances (all when selection is absent) and the
// inputs whose mask entry is non-zero; NULL when the mask selects no input.
// index: sparse index lists of the rows, or absent for dense rows.
t_SVM *TrainSupportVectorMachine(const t_Parameters *p, scalar **x, const int *mask, int n,
                                 const int *labels, int d, const int *selection, int **index);
// Predicted label of one instance (index: its sparse list, or absent).
int SupportVectorMachineOutput(const t_SVM *svm, const scalar *instance, int d, const int *mask,
                               const int *index);
// Predicted label; *score receives the decision value oriented towards the
// positive class (+1 or -1 when the model knows one class only).
int SupportVectorMachine2ClassOutput(const t_SVM *svm, const scalar *instance, int d,
                                     scalar *score, const int *mask, int positive);
// Vote margin of the one-versus-one decisions for the true label.
scalar SupportVectorMachineMargin(const t_SVM *svm, const scalar *instance, int true_label,
                                  const int *mask, int classes, int d);
// The three above from one evaluation of the machine: returns the label;
// score and margin, when given, receive what SupportVectorMachine2ClassOutput
// and SupportVectorMachineMargin would.
int SupportVectorMachineOutcome(const t_SVM *svm, const scalar *instance, int d, const int *mask,
                                const int *index, int positive, scalar *score, int true_label,
                                int classes, scalar *margin);
void FreeSupportVectorMachine(t_SVM **svm);

// Chooses kernel, C and gamma by cross-validation over a grid and writes them
// into chosen (the record stays as loaded). A sequence kernel is kept; only C
// is searched then, and without "CV with string kernel" nothing is.
void CrossValidatedParametersSupportVectorMachine(const t_Parameters *p, scalar **x, int n,
                                                  const int *labels, const int *mask, int d,
                                                  int classes, int minority,
                                                  const int *selection, int **index,
                                                  t_TunedSettings *chosen);

// The sequence-kernel machine of a problem of sequences: LIBSVM trained on
// the kernel matrix, the support vectors' sequences and k-mer profiles kept.
void TrainOnSequences(t_SVM *svm, const svm_problem *prob, svm_parameter param);
// values receives LIBSVM's precomputed-kernel vector of a sequence: node j + 1
// holds its kernel value against support vector j.
void KernelValuesAgainstSupportVectors(const t_SVM *svm, const svm_node *sequence,
                                       svm_node *values);

// Deep copy of a LIBSVM classification model, support vectors in one block.
svm_model *CopySVMModel(const svm_model *model);

// Model files of sequence-kernel machines: LIBSVM's grammar with the kernel's
// settings recorded in full precision and the sequences as support vectors.
// Saving returns false when the file cannot be written; loading stops the run
// when the file cannot be read.
bool SaveSupportVectorMachine(const char *file_name, const t_SVM *svm);
t_SVM *LoadSupportVectorMachine(const char *file_name);

#endif
