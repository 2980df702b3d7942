/*
 * Draws a self-rewriting status line on standard error for a long search. StartProgress resets the
 * record and decides once whether drawing is allowed. UpdateProgress is called once per step: it
 * builds the text through ProgressLine and redraws only after the first second, then at most every
 * quarter second. EndProgress blanks whatever was drawn. The drawn length and time carry state
 * between calls, so one record must pass from StartProgress through the updates to EndProgress.
 */
#include "progress.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <omp.h>
#include <unistd.h>

static const double SILENT_SECONDS = 1.0;  // a search that ends sooner shows nothing
static const double REDRAW_SECONDS = 0.25;

static double SteadySeconds(void)
{
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Width of the step field: a total of 250 gives 3, so step 7 shows as "  7/250" and the line keeps
// its length.
static int Digits(int value)
{
  int digits = 1;
  for (; value >= 10; value /= 10)
    digits++;
  return digits;
}

void StartProgress(t_Progress *progress, const char *what, int total)
{
  *progress = t_Progress{};
  progress->what = what;
  progress->total = total;
  progress->start = SteadySeconds();
  // -1 lets the first update past the redraw gap.
  progress->drawn_at = -1;
  progress->terminal = isatty(fileno(stderr)) && !omp_in_parallel();
}

std::string ProgressLine(const t_Progress *progress, int step, scalar best, long evaluations,
                         double elapsed)
{
  double done = progress->total > 0 ? (double)step / progress->total : 0;
  if (progress->evaluation_limit > 0)
    done = std::max(done, evaluations / progress->evaluation_limit);
  if (progress->time_limit > 0)
    done = std::max(done, elapsed / progress->time_limit);
  char left[32] = "--:--:--";
  if (done > 0 && elapsed > 0) {
    // Time left scales the elapsed time by what remains over what is done. For 60 s at a quarter
    // done this gives 60 × 0.75 / 0.25 = 180 s, shown as "0:03:00". Done is capped at 1, so the
    // figure never goes below zero.
    long seconds = (long)(elapsed * (1 - std::min(done, 1.0)) / done + 0.5);
    snprintf(left, sizeof left, "%ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60,
             seconds % 60);
  }
  char line[256];
  snprintf(line, sizeof line, "%s %*d/%d  best %.6lf  %.0lf evaluations/s  %s left",
           progress->what, Digits(progress->total), step, progress->total, best,
           elapsed > 0 ? evaluations / elapsed : 0.0, left);
  return line;
}

void UpdateProgress(t_Progress *progress, int step, scalar best, long evaluations)
{
  if (!progress->terminal)
    return;
  double now = SteadySeconds(), elapsed = now - progress->start;
  if (elapsed <= SILENT_SECONDS || now - progress->drawn_at < REDRAW_SECONDS)
    return;
  std::string line = ProgressLine(progress, step, best, evaluations, elapsed);
  // Blanks cover what a longer earlier line left on the screen.
  size_t pad = progress->drawn > line.size() ? progress->drawn - line.size() : 0;
  fprintf(stderr, "\r%s%*s", line.c_str(), (int)pad, "");
  fflush(stderr);
  progress->drawn = line.size();
  progress->drawn_at = now;
}

void EndProgress(t_Progress *progress)
{
  if (progress->drawn > 0) {
    fprintf(stderr, "\r%*s\r", (int)progress->drawn, "");
    fflush(stderr);
  }
  progress->drawn = 0;
}

const char *LoopLineEnd(void)
{
  // Asked each time: standard output may be redirected while the program runs.
  return isatty(fileno(stdout)) ? "\r" : "\n";
}
