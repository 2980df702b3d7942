// Multi-label instance selection over a training set, as mlsel runs it
// before its test stage.
#include "binding.h"
#include "core/catalogue.h"
#include "core/errors.h"
#include "core/memory.h"
#include "core/parameter_enums.h"
#include "core/random.h"
#include "data/dataset.h"
#include "selection/instance_selection.h"

// What one selection run hands back.
struct t_PySelection {
  // In a per-label run TakeOutputs rebuilds this as each instance's largest value over the labels,
  // so it holds 0 only where no label keeps the instance.
  std::vector<int> selection;                 // n multiplicities
  std::vector<std::vector<int>> label_rows;   // L rows of n, per-label selection only
  scalar reduction = 0;
  int k = 0;
  int clusters = 0;
  // Starts with max(L, 1) entries of -1 for the search to fill, and Select trims it to L
  // afterwards, so an L of 0 still hands the search a non-empty array.
  std::vector<int> ks;
};

// Copies the toolkit's outputs and releases them; an absent selection keeps
// every instance once.
static void TakeOutputs(int *selection, int **label_selection, int n, int L, t_PySelection *out)
{
  // Keeping every instance once is the default, overwritten when the search hands back a
  // selection; the toolkit's buffer is released right after the copy.
  out->selection.assign(n, 1);
  if (selection != NULL) {
    out->selection.assign(selection, selection + n);
    FreeIntegerVector(&selection);
  }
  if (label_selection == NULL)
    return;
  // An instance counts as selected when some label keeps it.
  std::fill(out->selection.begin(), out->selection.end(), 0);
  // Worked case: label rows {0, 1, 0} and {0, 2, 1} give selection {0, 2, 1}, the per-instance
  // maximum, while each row is also kept whole in label_rows.
  for (int l = 0; l < L; l++) {
    out->label_rows.emplace_back(label_selection[l], label_selection[l] + n);
    for (int i = 0; i < n; i++)
      out->selection[i] = std::max(out->selection[i], label_selection[l][i]);
  }
  FreeIntegerMatrix(&label_selection, L);
}

static void Select(t_Parameters *p, t_PyRows *train, unsigned int seed, t_PySelection *out)
{
  int n = train->n, L = train->L;
  t_MLTrainingSet set = TrainingSet(train);
  ApplyTrainingSetRules(p, n);
  // Mean and deviation come from this training set and rescale train's own copy of the values,
  // which FillRows took, so the caller's arrays stay as given.
  if (p->typify) {
    std::vector<scalar> mean, sigma;
    StandardisationStatistics(train, &mean, &sigma);
    Standardise(train, mean, sigma);
  }
  scalar cardinality, density, proportion, mean_ir, cvir;
  int diversity;
  // At least one cell, so the pointer handed on is valid even with no labels; of all that
  // MLDatasetInfo fills, only mean_ir and ir_lbl reach the search below.
  std::vector<scalar> ir_lbl(L > 0 ? L : 1);
  MLDatasetInfo(n, set.labels, set.n_labels, 0, NULL, NULL, L, &cardinality, &density,
                &diversity, &proportion, NULL, &mean_ir, ir_lbl.data(), &cvir, NULL, set.d);
  out->ks.assign(L > 0 ? L : 1, -1);
  // One row of -1 per allowed cluster count; cluster_ks points into these inner vectors, which are
  // never resized afterwards, so the pointers stay valid for the whole run.
  std::vector<std::vector<int>> cluster_rows(p->laml_knn_max_clusters,
                                             std::vector<int>(L > 0 ? L : 1, -1));
  std::vector<int *> cluster_ks;
  for (auto &row : cluster_rows)
    cluster_ks.push_back(row.data());
  t_MLSelectionInput in = {set, mean_ir, ir_lbl.data(), out->ks.data(), cluster_ks.data(),
                           p->multi_label_method, NULL, NULL, NULL};
  int *selection = NULL;
  int **label_selection = NULL;
  // The generator is shared: holding its lock from seeding to the end of the search keeps other
  // calls from drawing in between, so a seed and an input give the same draws.
  std::lock_guard<std::mutex> hold(RandomGeneratorLock());
  SeedRandomGenerator(seed);
  t_MLTunedValues tuned;
  out->reduction = InstanceSelection(p, &in, &selection, &label_selection, &tuned);
  TakeOutputs(selection, label_selection, n, L, out);
  out->ks.resize(L);
  out->k = tuned.ml_knn_k;
  out->clusters = tuned.laml_knn_clusters;
}

static py::dict SelectInstances(const std::string &parameters, unsigned int seed, int threads,
                                py::object dense, py::object data, py::object indices,
                                py::object indptr, int columns, const t_FlagArray &Y)
{
  t_Parameters p;
  ParametersFromText(parameters, &p);
  if (p.ml_class_imbalance_method != mciNone)
    OnErrorExit(INVALID_ARGUMENTS, "select_instances: label rebalancing adds instances; "
                                   "rebalance before selecting");
  t_PyRows train;
  FillRows({dense, data, indices, indptr, columns}, &train);
  FillLabels(Y, &train);
  t_PySelection out;
  {
    // Everything from here works on C++ copies, so the interpreter's lock is released;
    // t_ThreadCount is destroyed first, putting back the previous OpenMP thread count, and then
    // the lock is taken again.
    py::gil_scoped_release release;
    t_ThreadCount count(threads);
    Select(&p, &train, seed, &out);
  }
  // Warnings queued during the run reach Python's warnings module only now, when the interpreter's
  // lock is held again.
  FlushToolkitWarnings();
  py::dict result;
  result["selection"] = py::array_t<int>((py::ssize_t)out.selection.size(), out.selection.data());
  if (!out.label_rows.empty()) {
    py::array_t<int> rows({(py::ssize_t)out.label_rows.size(), (py::ssize_t)train.n});
    for (size_t l = 0; l < out.label_rows.size(); l++)
      std::copy(out.label_rows[l].begin(), out.label_rows[l].end(),
                rows.mutable_data() + l * train.n);
    result["label_selection"] = rows;
  } else {
    result["label_selection"] = py::none();
  }
  result["reduction"] = out.reduction;
  result["k"] = out.k;
  result["clusters"] = out.clusters;
  result["ks"] = out.ks;
  return result;
}

void DefineSelection(py::module_ &m)
{
  m.def("select_instances", &SelectInstances, py::arg("parameters"), py::arg("seed"),
        py::arg("threads"), py::arg("dense"), py::arg("data"), py::arg("indices"),
        py::arg("indptr"), py::arg("columns"), py::arg("Y"));
}
