// Margin-based feature selection over a single-label training set, as the
// driver featmargin_run selects before its learners train.
#include <string>
#include <vector>

#include "binding.h"
#include "core/errors.h"
#include "data/dataset.h"
#include "modules/featmargin/featmargin.h"

// The selected features (0/1 per column of X) of the rows of X with classes
// y in 0 .. classes-1; standardised first when the settings say "Typify".
static py::array_t<int> SelectFeatures(const std::string &parameters, unsigned int seed,
                                       int threads, const t_DoubleArray &X, const t_IndexArray &y,
                                       int classes)
{
  t_Parameters p;
  ParametersFromText(parameters, &p);
  if (X.ndim() != 2 || y.ndim() != 1 || y.shape(0) != X.shape(0))
    OnErrorExit(INVALID_ARGUMENTS, "select_features: X must be 2-D with one class per row");
  int n = (int)X.shape(0), d = (int)X.shape(1);
  std::vector<scalar> values(X.data(), X.data() + X.size());
  std::vector<scalar *> x(n);
  for (int i = 0; i < n; i++)
    x[i] = values.data() + (size_t)i * d;
  std::vector<int> labels(y.data(), y.data() + n);
  for (int label : labels)
    if (label < 0 || label >= classes)
      OnErrorExit(INVALID_ARGUMENTS, "select_features: a class lies outside 0 .. classes-1");
  std::vector<int> selected(d > 0 ? d : 1, 0);
  {
    py::gil_scoped_release release;
    t_ThreadCount count(threads);
    if (p.typify)
      TypifyInputData(x.data(), NULL, n, 0, d);
    std::lock_guard<std::mutex> hold(RandomGeneratorLock());
    SelectFeaturesByMargin(&p, x.data(), n, labels.data(), d, classes, NULL, 0, seed,
                           selected.data());
  }
  FlushToolkitWarnings();
  return py::array_t<int>((py::ssize_t)d, selected.data());
}

void DefineFeatureSelection(py::module_ &m)
{
  m.def("select_features", &SelectFeatures, py::arg("parameters"), py::arg("seed"),
        py::arg("threads"), py::arg("X"), py::arg("y"), py::arg("classes"));
}
