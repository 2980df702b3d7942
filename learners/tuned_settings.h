#ifndef LEARNERS_TUNED_SETTINGS_H
#define LEARNERS_TUNED_SETTINGS_H

#include "core/parameters.h"
#include "core/types.h"

// The settings a learner's hyper-parameter search chooses. A search starts
// from the record's values and returns what it chose; the caller trains with
// them on a private copy of the record, so that neither its own record nor a
// learner evaluated after it sees them. The trained model keeps what it needs
// to predict (the machine its svm_parameter, the k-NN learner its k).
struct t_TunedSettings {
  int kernel_type;        // "SVM kernel"
  scalar gamma;           // "SVM gamma"
  scalar svm_c;           // "SVM C"
  int k;                  // "k-NN k"
  scalar c45_confidence;  // C4.5 pruning confidence
};

// The record's own values of the tunable settings.
t_TunedSettings TunedSettingsOf(const t_Parameters *p);
// A copy of the record that carries the tuned values in place of the read
// ones: the settings one training and its predictions use.
t_Parameters WithTunedSettings(const t_Parameters *p, const t_TunedSettings &s);

#endif
