#ifndef LEARNERS_TEST_REPORT_H
#define LEARNERS_TEST_REPORT_H

#include "core/parameters.h"
#include "core/types.h"
#include "learners/measures.h"

// Report slots: the ten learner kinds, then the six external learners.
#define REPORT_SLOTS 16

// Trains every learner that the parameter file enables on the training set,
// tests it on the test set and writes one block of "@" lines per learner to
// p->out_file, closed by "@ok". measures (REPORT_SLOTS records), when given,
// receives each evaluated learner's test measures; predictions, when given,
// names a file that receives the test classes of the last learner.
// files_prefix names the files written for the external learner programs,
// which are found on PATH.
void TestAllClassifiers(t_Parameters *p, scalar **x, int n, const int *labels, int classes,
                        scalar **tx, int m, const int *tlabels, int d, const int *mask,
                        const int *selection, const char *files_prefix, int positive,
                        bool training_evaluation, t_Measures *measures, const char *predictions,
                        cachecell **lists, int **index, int **test_index,
                        const char *title_prefix);

#endif
