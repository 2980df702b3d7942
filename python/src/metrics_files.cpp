// The metric report of a classified set and the toolkit's data files.
#include "binding.h"
#include "core/catalogue.h"
#include "data/dataset.h"
#include "metrics/ml_metrics.h"

// Keys of the report, by the positions of t_MLMetrics.
static const char *const metric_names[ML_METRICS_COUNT] = {
  "subset_accuracy", "hamming_loss", "accuracy", "precision", "recall", "f1",
  "accuracy_macro", "precision_macro", "recall_macro", "f1_macro",
  "accuracy_micro", "precision_micro", "recall_micro", "f1_micro",
  "f1_instance", "one_error", "coverage", "ranking_loss", "average_precision",
  "auc_macro", "auc_micro", "auc_instance"};

// The first metric that the scores give.
#define FIRST_RANKING_METRIC mmOneError

static py::dict Report(const t_FlagArray &actual, const t_FlagArray &predicted, py::object scores)
{
  t_PyRows truth, guess;
  FillLabels(actual, &truth);
  FillLabels(predicted, &guess);
  int n = (int)actual.shape(0), L = truth.L;
  t_MLMetrics m = {};
  bool ranking = !scores.is_none();
  t_DoubleArray score_cells = ranking ? scores.cast<t_DoubleArray>() : t_DoubleArray();
  {
    py::gil_scoped_release release;
    PrintClassificationMetrics(&m, truth.labels.data(), truth.n_labels.data(),
                               guess.labels.data(), guess.n_labels.data(), n, L, false, NULL, "",
                               false);
    if (ranking) {
      std::vector<const scalar *> rows(n);
      for (int i = 0; i < n; i++)
        rows[i] = score_cells.data() + (size_t)i * L;
      PrintRankingMetrics(&m, truth.labels.data(), truth.n_labels.data(), rows.data(), n, L, NULL,
                          "", false);
    }
  }
  py::dict report;
  int count = ranking ? ML_METRICS_COUNT : FIRST_RANKING_METRIC;
  for (int i = 0; i < count; i++)
    report[metric_names[i]] = MLMetricValue(&m, i);
  return report;
}

// Every instance of a multi-label file in dense storage, in file order.
// Without keep_unlabelled the instances without labels are dropped, as mlsel
// drops them from its training file.
static py::tuple Load(const std::string &path, bool keep_unlabelled)
{
  // A record of the reader's own: the defaults, silent, dense rows.
  t_Parameters p = {};
  SetDefaultsParameterValues(&p);
  p.show_progress = 0;
  p.sparse_format = false;
  scalar **data = NULL;
  int **labels = NULL, *n_labels = NULL, **in_index = NULL;
  int n = 0, d = 0, L = 0;
  if (keep_unlabelled)
    ReadMultiLabelInstances(&p, &data, &labels, &n_labels, &n, &d, &L, path.c_str(), &in_index);
  else
    ReadMultiLabelData(&p, &data, &labels, &n_labels, &n, &d, &L, path.c_str(), &in_index);
  t_DoubleArray X({(py::ssize_t)n, (py::ssize_t)d});
  t_FlagArray Y({(py::ssize_t)n, (py::ssize_t)L});
  double *x = X.mutable_data();
  uint8_t *y = Y.mutable_data();
  std::fill(y, y + (size_t)n * L, 0);
  for (int i = 0; i < n; i++) {
    std::copy(data[i], data[i] + d, x + (size_t)i * d);
    for (int j = 0; j < n_labels[i]; j++)
      y[(size_t)i * L + labels[i][j]] = 1;
  }
  FreeMultiLabelData(&data, &labels, &n_labels, n, NULL);
  return py::make_tuple(X, Y);
}

// Writes the rows as a multi-label file: sparse lines for CSR input.
static void Save(const std::string &path, py::object dense, py::object data, py::object indices,
                 py::object indptr, int columns, const t_FlagArray &Y)
{
  t_PyRows rows;
  FillRows({dense, data, indices, indptr, columns}, &rows);
  FillLabels(Y, &rows);
  SaveSelectedDataset(rows.x.data(), rows.labels.data(), rows.n, rows.d, rows.n_labels.data(),
                      rows.L, rows.sparse ? rows.index.data() : NULL, NULL, path.c_str());
}

void DefineMetricsAndFiles(py::module_ &m)
{
  m.def("report", &Report, py::arg("actual"), py::arg("predicted"), py::arg("scores"));
  m.def("load", &Load, py::arg("path"), py::arg("keep_unlabelled"));
  m.def("save", &Save, py::arg("path"), py::arg("dense"), py::arg("data"), py::arg("indices"),
        py::arg("indptr"), py::arg("columns"), py::arg("Y"));
  py::list names;
  for (const char *name : metric_names)
    names.append(name);
  m.attr("metric_names") = names;
}
