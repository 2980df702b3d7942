#include <gtest/gtest.h>
#include <omp.h>

#include <atomic>
#include <string>

#include "core/errors.h"
#include "core/parallel_stops.h"
#include "test_util.h"

namespace {
struct t_Stop {
  int code;
  std::string message;
};
// As a binding's handler: throws where the stop can travel, else lets the
// default print and exit.
void ThrowWhereCaptured(int code, const char *message)
{
  if (ParallelLevelCaptured())
    throw t_Stop{code, message};
}

// 64 tasks on two threads; task `stopping` stops.
int RunTasks(t_RegionStops *stops, int stopping)
{
  std::atomic<int> done{0};
#pragma omp parallel for schedule(dynamic, 1) num_threads(2)
  for (int t = 0; t < 64; t++)
    CaptureStop(stops, [&] {
      if (t == stopping)
        OnErrorExit(INVALID_ARGUMENTS, "Task: stopped");
      done++;
    });
  return done.load();
}
}  // namespace

TEST(ParallelStops, TheFirstStopOfARegionComesBackAfterIt)
{
  t_ErrorHandler previous = SetErrorHandler(ThrowWhereCaptured);
  for (int stopping : {0, 17, 63}) {
    t_RegionStops stops;
    int done = RunTasks(&stops, stopping);
    EXPECT_LT(done, 64);
    try {
      RethrowStop(&stops);
      ADD_FAILURE() << "no stop came back from task " << stopping;
    } catch (const t_Stop &stop) {
      EXPECT_EQ(stop.code, INVALID_ARGUMENTS);
      EXPECT_EQ(stop.message, "Task: stopped");
    }
    // Thrown once: the record serves the next region.
    EXPECT_NO_THROW(RethrowStop(&stops));
    EXPECT_EQ(RunTasks(&stops, -1), 64);
  }
  SetErrorHandler(previous);
}

TEST(ParallelStops, NestingKeepsTheStopWithinItsCapture)
{
  t_ErrorHandler previous = SetErrorHandler(ThrowWhereCaptured);
  omp_set_max_active_levels(2);
  t_RegionStops outer;
  std::atomic<int> captured_inner{0}, uncaptured_inner{0};
#pragma omp parallel for num_threads(2)
  for (int t = 0; t < 2; t++)
    CaptureStop(&outer, [&] {
      // An inner region with a capture of its own may throw inside it; one
      // without (active or not) may not: a handler must not throw there.
      t_RegionStops inner;
#pragma omp parallel num_threads(2)
      {
        CaptureStop(&inner, [&] { captured_inner += ParallelLevelCaptured(); });
        uncaptured_inner += !ParallelLevelCaptured();
      }
      RethrowStop(&inner);
      if (t == 1)
        OnErrorExit(FILE_ERROR, "Outer: stopped");
    });
  omp_set_max_active_levels(1);
  EXPECT_EQ(captured_inner.load(), uncaptured_inner.load());
  EXPECT_GE(captured_inner.load(), 2);
  EXPECT_THROW(RethrowStop(&outer), t_Stop);
  EXPECT_TRUE(ParallelLevelCaptured());  // outside every region
  SetErrorHandler(previous);
}

TEST(ParallelStops, ProgramsStillPrintAndExitInsideTheRegion)
{
  t_RegionStops stops;
  EXPECT_FATAL(RunTasks(&stops, 5), 6, "^Invalid arguments: Task: stopped\n$");
}
