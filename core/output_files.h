#ifndef CORE_OUTPUT_FILES_H
#define CORE_OUTPUT_FILES_H

#include <cstdio>
#include <string>

// Output files whose every write counts: a full disk or a device that refuses
// data ends the run with code 3 and one line naming the file, so that no
// output looks complete after a failure.

// Opens a program's output file for writing. Refuses (code 6) a path that
// names the parameter file itself, which opening would empty; a file that
// cannot be created ends the run with code 3, "<program>: Cannot open output
// file <path>".
FILE *OpenRunOutputFile(const char *program, const char *path, const char *parameter_file);

// Opens a file for writing; code 3, "Cannot open output file <path>", when it cannot.
FILE *CreateOutputFile(const char *path);

// Pushes what is buffered to the file and ends the run (code 3, "Cannot write
// <path>: <reason>") if any write to it has failed so far.
void CheckOutputFile(FILE *f, const char *path);

// Closes the file; a failed write or close ends the run as above.
void CloseOutputFile(FILE *f, const char *path);

// Writes text as the whole file at path (created or truncated), every step
// checked as above.
void WriteOutputText(const char *path, const std::string &text);

// Ends a program's output file: checks that everything before was written,
// writes "@Ok", and closes it, each step checked.
void FinishRunOutputFile(FILE *f, const char *path);

#endif
