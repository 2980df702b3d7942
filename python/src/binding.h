#ifndef PYTHON_BINDING_H
#define PYTHON_BINDING_H

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/parameters.h"
#include "core/types.h"
#include "multilabel/ml_classifier.h"
#include "multilabel/mlknn.h"

namespace py = pybind11;

typedef py::array_t<double, py::array::c_style | py::array::forcecast> t_DoubleArray;
typedef py::array_t<uint8_t, py::array::c_style | py::array::forcecast> t_FlagArray;
typedef py::array_t<int32_t, py::array::c_style | py::array::forcecast> t_IndexArray;
typedef py::array_t<int64_t, py::array::c_style | py::array::forcecast> t_OffsetArray;

// A fatal stop of the toolkit, raised in place of ending the process.
struct t_ToolkitError : std::runtime_error {
  int code;
  t_ToolkitError(int c, const std::string &text) : std::runtime_error(text), code(c) {}
};

// The handler that turns fatal stops into t_ToolkitError.
void InstallErrorHandler();

// Rows in the toolkit's layout, owned by the record: dense rows of d values,
// or sparse rows (1-based ascending feature numbers ending with -1, and their
// values); label lists from a 0/1 indicator matrix.
struct t_PyRows {
  int n = 0, d = 0, L = 0;
  bool sparse = false;
  std::vector<scalar> values;
  std::vector<int> features;
  std::vector<scalar *> x;
  std::vector<int *> index;
  std::vector<int> label_cells, n_labels;
  std::vector<int *> labels;
};

// Inputs as Python hands them over: X is a dense array, or the three arrays
// of a CSR matrix with its number of columns.
struct t_PyInputs {
  py::object dense;    // t_DoubleArray or None
  py::object data;     // CSR values, column numbers and row offsets, or None
  py::object indices;
  py::object indptr;
  int columns;
};

void FillRows(const t_PyInputs &in, t_PyRows *rows);
void FillLabels(const t_FlagArray &Y, t_PyRows *rows);
t_MLTrainingSet TrainingSet(t_PyRows *rows);
t_MLInstances Instances(t_PyRows *rows);

// Column statistics as the toolkit standardises dense data. For sparse rows
// the absent values count as zeros, as in the dense matrix; stored values are
// then only scaled, which leaves every distance what the dense
// standardisation makes it.
void StandardisationStatistics(t_PyRows *rows, std::vector<scalar> *mean,
                               std::vector<scalar> *sigma);
void Standardise(t_PyRows *rows, const std::vector<scalar> &mean, const std::vector<scalar> &sigma);

// The parameter record read from a parameter file text, as mlsel reads it;
// the record writes its reports to a null stream and shows no progress.
void ParametersFromText(const std::string &text, t_Parameters *p);

// Sets the OpenMP threads of the calling thread for its lifetime; 0 leaves
// the runtime's default.
struct t_ThreadCount {
  int saved;
  explicit t_ThreadCount(int threads);
  ~t_ThreadCount();
};

// Collects the warnings of the calling thread for its lifetime (the
// loader's, about settings it could not read as given).
struct t_SettingWarnings {
  std::vector<std::string> texts;
  std::vector<std::string> *saved;
  t_SettingWarnings();
  ~t_SettingWarnings();
};

// Hands the toolkit's queued warnings to Python's warnings (RuntimeWarning);
// called with the interpreter's lock held, after a call that ran without it.
void FlushToolkitWarnings();

// Held by every call that seeds or draws from the toolkit's one random
// generator, so that a seeded call repeats whatever other Python threads do.
std::mutex &RandomGeneratorLock();

void DefineModels(py::module_ &m);
void DefineSelection(py::module_ &m);
void DefineMetricsAndFiles(py::module_ &m);
void DefineFeatureSelection(py::module_ &m);

#endif
