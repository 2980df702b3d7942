// The extension module behind the Python package: fatal stops become Python
// exceptions, and the classifiers, selection, metrics and files of the
// toolkit and its margin-based feature selection are reached through the
// functions defined in the other sources.
#include <omp.h>

#include "binding.h"
#include "core/errors.h"

static void ThrowToolkitError(int code, const char *message)
{
  // No exception may leave an OpenMP region: a stop there keeps the default
  // (print and exit). The Python layer checks its inputs so that none occurs.
  if (omp_in_parallel())
    return;
  throw t_ToolkitError(code, std::string(ErrorCodeName(code)) + ": " + message);
}

void InstallErrorHandler()
{
  SetErrorHandler(ThrowToolkitError);
}

t_ThreadCount::t_ThreadCount(int threads) : saved(omp_get_max_threads())
{
  if (threads > 0)
    omp_set_num_threads(threads);
}

t_ThreadCount::~t_ThreadCount()
{
  omp_set_num_threads(saved);
}

std::mutex &RandomGeneratorLock()
{
  static std::mutex lock;
  return lock;
}

PYBIND11_MODULE(_core, m)
{
  m.doc() = "Multi-label classifiers, instance selection, metrics and data files of the toolkit";
  InstallErrorHandler();
  py::register_exception<t_ToolkitError>(m, "ToolkitError", PyExc_ValueError);
  DefineModels(m);
  DefineSelection(m);
  DefineMetricsAndFiles(m);
  DefineFeatureSelection(m);
}
