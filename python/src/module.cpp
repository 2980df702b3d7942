// The extension module behind the Python package: fatal stops become Python
// exceptions, and the classifiers, selection, metrics and files of the
// toolkit and its margin-based feature selection are reached through the
// functions defined in the other sources.
#include <omp.h>

#include "binding.h"
#include "core/catalogue.h"
#include "core/errors.h"
#include "core/parallel_stops.h"

static void ThrowToolkitError(int code, const char *message)
{
  // An exception may leave a parallel region only through the capture of
  // the region's tasks; a region without one keeps the default (print and
  // exit), which beats the runtime's abort.
  if (!ParallelLevelCaptured())
    return;
  throw t_ToolkitError(code, std::string(ErrorCodeName(code)) + ": " + message);
}

void InstallErrorHandler()
{
  SetErrorHandler(ThrowToolkitError);
}

// Warnings of the toolkit: collected by the calling thread while it reads
// settings (they refuse the settings), queued otherwise until the call that
// raised them hands them to Python's warnings, as a thread that runs without
// the interpreter's lock cannot.
static thread_local std::vector<std::string> *setting_warnings = NULL;

static std::mutex &QueueLock()
{
  static std::mutex lock;
  return lock;
}

static std::vector<std::string> &WarningQueue()
{
  static std::vector<std::string> *queue = new std::vector<std::string>;
  return *queue;
}

static void KeepWarning(const char *text)
{
  if (setting_warnings != NULL) {
    setting_warnings->push_back(text);
    return;
  }
  std::lock_guard<std::mutex> hold(QueueLock());
  if (WarningQueue().size() < 1000)
    WarningQueue().push_back(text);
}

t_SettingWarnings::t_SettingWarnings() : saved(setting_warnings)
{
  setting_warnings = &texts;
}

t_SettingWarnings::~t_SettingWarnings()
{
  setting_warnings = saved;
}

void FlushToolkitWarnings()
{
  std::vector<std::string> texts;
  {
    std::lock_guard<std::mutex> hold(QueueLock());
    texts.swap(WarningQueue());
  }
  if (texts.empty())
    return;
  py::object warn = py::module_::import("warnings").attr("warn");
  py::object category = py::module_::import("builtins").attr("RuntimeWarning");
  for (const std::string &text : texts)
    warn(text, category, 2);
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

// Every key the parameter file can hold, for the estimators' check of their
// settings.
static py::list SettingKeys()
{
  py::list keys;
  for (int i = 0; i < catalogue_size; i++) {
    keys.append(catalogue[i].key);
    if (catalogue[i].alternative_key != NULL)
      keys.append(catalogue[i].alternative_key);
  }
  return keys;
}

PYBIND11_MODULE(_core, m)
{
  m.doc() = "Multi-label classifiers, instance selection, metrics and data files of the toolkit";
  InstallErrorHandler();
  SetWarningHandler(KeepWarning);
  // Kept to the end of the process: the translator below raises it.
  static py::exception<t_ToolkitError> *error =
      new py::exception<t_ToolkitError>(m, "ToolkitError", PyExc_ValueError);
  py::register_exception_translator([](std::exception_ptr thrown) {
    try {
      if (thrown)
        std::rethrow_exception(thrown);
    } catch (const t_ToolkitError &stop) {
      // The toolkit's exit code travels with the message, as `code`.
      py::object raised = py::reinterpret_borrow<py::object>(error->ptr())(stop.what());
      raised.attr("code") = stop.code;
      PyErr_SetObject(error->ptr(), raised.ptr());
    }
  });
  m.def("setting_keys", &SettingKeys);
  m.def("flush_warnings", &FlushToolkitWarnings);
  DefineModels(m);
  DefineSelection(m);
  DefineMetricsAndFiles(m);
  DefineFeatureSelection(m);
}
