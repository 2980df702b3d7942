#ifndef CORE_PROGRESS_H
#define CORE_PROGRESS_H

#include <string>

#include "types.h"

// One line on standard error that a long search keeps rewriting: the step of
// the total, the best fitness so far, evaluations per second and the time
// left. It is drawn only when standard error is a terminal and the search has
// run for more than a second, and not for a search started inside a parallel
// region (searches of several strata at once would overwrite each other's
// line); a search's own parallel loop updates it inside a critical section.
// Output files and standard output never receive it.
struct t_Progress {
  const char *what;         // "CHC generation", "ML-kNN k"
  int total;                // steps of the whole search
  scalar time_limit;        // seconds, 0 when the search has none
  scalar evaluation_limit;  // 0 when the search has none
  double start;             // seconds on a steady clock
  double drawn_at;          // when the line was last drawn, -1 before that
  size_t drawn;             // characters of the line on the screen
  bool terminal;
};

void StartProgress(t_Progress *progress, const char *what, int total);
// Redraws the line at most a few times a second.
void UpdateProgress(t_Progress *progress, int step, scalar best, long evaluations);
// Blanks the line, if it was drawn.
void EndProgress(t_Progress *progress);

// The text of the line for the figures after elapsed seconds. The time left
// comes from the largest fraction done: steps, evaluations against their
// limit, or time against its limit.
std::string ProgressLine(const t_Progress *progress, int step, scalar best, long evaluations,
                         double elapsed);

// The end of a progress line on standard output that a loop rewrites: a
// carriage return on a terminal; elsewhere (a log, a pipe) a newline, so that
// each line stays whole and readable.
const char *LoopLineEnd(void);

#endif
