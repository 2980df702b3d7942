#ifndef LEARNERS_STRING_KERNELS_H
#define LEARNERS_STRING_KERNELS_H

#include <cstdint>
#include <vector>

#include <libsvm/svm.h>

// Kernels over sequences: a sequence is an svm_node vector whose values are
// symbol codes (0 to alphabet size - 1) in order, ended by index -1. Every
// kernel gives 1 for a sequence against the very same vector.

// The sequence kernel of a machine and its settings (how each kernel reads
// degree, gamma, coef0 and offset is listed at StringKernelValue).
struct t_StringKernel {
  int type;  // kernel code, 5 to 12
  int degree;
  double gamma;
  double coef0;
  int hktype;  // variant of the hybrid kernel
  int offset;  // an integer setting of the hybrid and k-mer kernels
};

// A sequence's k-mer profile: distinct codes in increasing order, their
// counts (or pattern weights) and the Euclidean norm of the counts.
struct t_Spectrum {
  bool computed = false;
  std::vector<uint64_t> codes;
  std::vector<double> counts;
  double norm = 0;
};

double WeightedDegreeKernel(const svm_node *x, const svm_node *y, int degree);
double WeightedDegreeKernelWithShifts(const svm_node *x, const svm_node *y, int degree,
                                      double sigma);
double LocalityImprovedKernel(const svm_node *x, const svm_node *y, int degree,
                              int half_window);
// The k-mer profile kernels take each sequence's k-mer profile cache (or NULL to
// compute it for this call only).
double SpectrumKernel(const svm_node *x, const svm_node *y, int k, int alphabet, int variant,
                      double width, t_Spectrum *sx, t_Spectrum *sy);
double MismatchKernel(const svm_node *x, const svm_node *y, int k, int alphabet, int mismatches,
                      t_Spectrum *sx, t_Spectrum *sy);
double SmithWatermanKernel(const svm_node *x, const svm_node *y, int normalisation,
                           double mismatch_penalty, double gap_penalty);
double WildcardKernel(const svm_node *x, const svm_node *y, int k, int alphabet, int wildcards,
                      double weight, t_Spectrum *sx, t_Spectrum *sy);
double HybridKernel(const svm_node *x, const svm_node *y, int hktype, int offset, int degree,
                    double gamma);

// The kernel's value for two sequences with their k-mer profile caches.
double StringKernelValue(const t_StringKernel *kernel, const svm_node *x, const svm_node *y,
                         t_Spectrum *sx, t_Spectrum *sy);
// Fills a sequence's k-mer profile cache for the kernel when it uses one.
void PrepareSpectrum(const t_StringKernel *kernel, const svm_node *x, t_Spectrum *s);
// Stops the run when the kernel's settings cannot give kernel values.
void CheckStringKernel(const t_StringKernel *kernel);

#endif
