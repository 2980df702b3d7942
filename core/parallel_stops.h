#ifndef CORE_PARALLEL_STOPS_H
#define CORE_PARALLEL_STOPS_H

#include <atomic>
#include <exception>
#include <mutex>

// A fatal stop reached inside an OpenMP parallel region may not leave the
// region as an exception: the runtime ends the process (the region's body
// must not throw), and with an error handler that throws (a binding) the
// stop would be lost. A region that can stop runs the body of each of its
// tasks through CaptureStop and calls RethrowStop after the region: the first
// stop of any thread comes back on the thread that opened the region, and
// the tasks not yet begun are skipped. Without a handler that throws (the
// programs), OnErrorExit prints and exits inside the region as before.
struct t_RegionStops {
  std::exception_ptr first;
  std::atomic<bool> stopped{false};
  std::mutex lock;
};

// Opened by CaptureStop for the calling thread: a handler may throw while
// ParallelLevelCaptured() holds, and only then.
struct t_StopCapture {
  int saved;
  t_StopCapture();
  ~t_StopCapture();
};

// Whether a stop of the calling thread can be thrown: outside every parallel
// region, or directly inside the task of a capture (not inside a region
// nested in it that has no capture of its own).
bool ParallelLevelCaptured();

void KeepFirstStop(t_RegionStops *stops);
// Throws the first stop captured, if any.
void RethrowStop(t_RegionStops *stops);

template <class Body> void CaptureStop(t_RegionStops *stops, Body &&body)
{
  if (stops->stopped.load(std::memory_order_relaxed))
    return;
  t_StopCapture capture;
  try {
    body();
  } catch (...) {
    KeepFirstStop(stops);
  }
}

#endif
