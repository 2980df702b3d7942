// Result files of the external learner programs, checked as they are read:
// a program that writes too little or a class that does not exist stops the
// run instead of counting outside the confusion matrix.
#include "learners/external_results.h"


#include "core/errors.h"
#include "core/memory.h"
#include "learners/program_run.h"

FILE *OpenResultFile(const std::string &path, const char *message)
{
  // OnErrorExit ends the run, so a caller never gets NULL back and can read at once.
  FILE *f = fopen(path.c_str(), "r");
  if (f == NULL)
    OnErrorExit(FILE_ERROR, message);
  return f;
}

// A last line without a newline still counts when it holds characters: a file ending in "3" gives
// the line "3" and then false, while a file ending in "3\n" gives "3" and then false, with no
// empty extra line.
bool ReadResultLine(FILE *f, std::string *line)
{
  line->clear();
  int c;
  while ((c = fgetc(f)) != EOF && c != '\n')
    *line += (char)c;
  return c != EOF || !line->empty();
}

void CountPredictedClasses(FILE *f, const std::string &path, int m, const int *tlabels,
                           int classes, int first_class, int **confusion)
{
  // The matrix is zeroed before counting, so it holds only this file's predictions.
  ZeroIntegerMatrix(confusion, classes, classes);
  for (int i = 0; i < m; i++) {
    int predicted;
    // "%d" skips all whitespace, newlines included, so classes may come one per line or
    // space-separated; a non-number stops the run just as a short file does.
    if (fscanf(f, "%d", &predicted) != 1) {
      std::string message = "Predictions file " + path + " holds " + std::to_string(i) +
                            " classes for " + std::to_string(m) + " test instances";
      OnErrorExit(FILE_ERROR, message.c_str());
    }
    // With first_class 1 and classes 3, only 1..3 are accepted, so 0 or 4 stops the run before it
    // can index outside the matrix.
    if (predicted < first_class || predicted >= first_class + classes) {
      std::string message = "Predictions file " + path + ": class " + std::to_string(predicted) +
                            " of test instance " + std::to_string(i + 1) + " outside " +
                            std::to_string(first_class) + ".." +
                            std::to_string(first_class + classes - 1);
      OnErrorExit(FILE_ERROR, message.c_str());
    }
    // The true label indexes the row as given (0..classes-1); the prediction is shifted to a
    // 0-based column, so predicted 2 with first_class 1 counts in column 1.
    confusion[tlabels[i]][predicted - first_class]++;
  }
}

scalar ClassMargin(const scalar *values, int classes, int y)
{
  // Starting at 0 assumes non-negative values; with values {0.2, 0.5, 0.3}, y = 1 gives 0.5 - 0.3
  // = 0.2 and y = 0 gives 0.2 - 0.5 = -0.3.
  scalar other = 0;
  for (int j = 0; j < classes; j++)
    if (j != y && values[j] > other)
      other = values[j];
  return values[y] - other;
}

void StoreMargins(const std::vector<scalar> &instance_margins, scalar *average_margin,
                  scalar *minimum_margin, scalar *margins)
{
  // Any real margin is below 1e21, so the first one replaces it; margins[i] follows the order of
  // instance_margins.
  scalar sum = 0, minimum = 1e21;
  for (size_t i = 0; i < instance_margins.size(); i++) {
    sum += instance_margins[i];
    if (instance_margins[i] < minimum)
      minimum = instance_margins[i];
    if (margins != NULL)
      margins[i] = instance_margins[i];
  }
  *average_margin = instance_margins.empty() ? 0 : sum / instance_margins.size();
  *minimum_margin = minimum;
}

void StopAfterFailedRun(const std::vector<std::string> &arguments, const std::string &failure,
                        const char *message)
{
  // The command is printed first because the stop below ends the run.
  printf("Failed command: %s\n", CommandLineText(arguments).c_str());
  // The stop names the program and how it ended, so a log shows which run failed.
  OnErrorExit(FILE_ERROR, (std::string(message) + ": " + failure).c_str());
}

void RemoveFiles(const std::vector<std::string> &paths)
{
  // remove's result is ignored, so paths that do not exist are passed over without a fault.
  for (const std::string &path : paths)
    remove(path.c_str());
}
