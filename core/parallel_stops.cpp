// Stops captured inside parallel regions and thrown again after them.
#include "parallel_stops.h"

#include <omp.h>

// The parallel level of the innermost capture of the calling thread; -1
// outside every capture.
static thread_local int captured_level = -1;

t_StopCapture::t_StopCapture() : saved(captured_level)
{
  captured_level = omp_get_level();
}

t_StopCapture::~t_StopCapture()
{
  captured_level = saved;
}

bool ParallelLevelCaptured()
{
  int level = omp_get_level();
  return level == 0 || level == captured_level;
}

void KeepFirstStop(t_RegionStops *stops)
{
  std::lock_guard<std::mutex> hold(stops->lock);
  if (!stops->first)
    stops->first = std::current_exception();
  stops->stopped.store(true, std::memory_order_relaxed);
}

void RethrowStop(t_RegionStops *stops)
{
  if (stops->first) {
    std::exception_ptr first = stops->first;
    stops->first = nullptr;
    stops->stopped.store(false, std::memory_order_relaxed);
    std::rethrow_exception(first);
  }
}
