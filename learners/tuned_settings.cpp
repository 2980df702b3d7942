#include "learners/tuned_settings.h"

t_TunedSettings TunedSettingsOf(const t_Parameters *p)
{
  return t_TunedSettings{p->kernel_type, p->gamma, p->svm_c, p->k, p->c45_confidence};
}

t_Parameters WithTunedSettings(const t_Parameters *p, const t_TunedSettings &s)
{
  // The one place that writes tuned values into a record: a fresh copy that
  // the caller owns for one training, never the record the run loaded.
  t_Parameters tuned = *p;
  tuned.kernel_type = s.kernel_type;
  tuned.gamma = s.gamma;
  tuned.svm_c = s.svm_c;
  tuned.k = s.k;
  tuned.c45_confidence = s.c45_confidence;
  return tuned;
}
