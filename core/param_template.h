#ifndef CORE_PARAM_TEMPLATE_H
#define CORE_PARAM_TEMPLATE_H

#include <cstdio>

// Writes a parameter file for users, generated from the catalogue: every key
// with its built-in default, grouped by theme and commented. Read back, it
// gives every setting its default. Keys whose default depends on other
// settings, or that one line would set to different defaults, are commented out.
void WriteParameterTemplate(FILE *f);

#endif
