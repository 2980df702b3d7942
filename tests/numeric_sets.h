#ifndef TESTS_NUMERIC_SETS_H
#define TESTS_NUMERIC_SETS_H

#include <cstdio>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "core/types.h"
#include "test_util.h"

// A matrix of rows backed by vectors, with the row pointers the toolkit takes.
struct t_Matrix {
  std::vector<std::vector<scalar>> values;
  std::vector<scalar *> pointers;

  t_Matrix() = default;
  t_Matrix(int rows, int columns, scalar fill = 0)
      : values(rows, std::vector<scalar>(columns, fill))
  {
    Point();
  }
  explicit t_Matrix(std::vector<std::vector<scalar>> v) : values(std::move(v)) { Point(); }
  t_Matrix(std::initializer_list<std::vector<scalar>> v) : values(v) { Point(); }
  t_Matrix(const t_Matrix &other) : values(other.values) { Point(); }
  t_Matrix &operator=(const t_Matrix &other)
  {
    values = other.values;
    Point();
    return *this;
  }
  void Point()
  {
    pointers.clear();
    for (auto &row : values)
      pointers.push_back(row.data());
  }
  scalar **r() { return pointers.data(); }
  int n() const { return (int)values.size(); }
  int d() const { return values.empty() ? 0 : (int)values[0].size(); }
};

// A single-label set shipped with python3-sklearn as CSV: a header line
// "instances,features,class names...", then the values and the class.
struct t_LabelledSet {
  t_Matrix x;
  std::vector<int> labels;
  int classes = 0;
};

inline bool LoadSklearnSet(const std::string &file, t_LabelledSet *set)
{
  std::string text =
      ReadWholeFile("/usr/lib/python3/dist-packages/sklearn/datasets/data/" + file);
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line))
    return false;
  std::vector<std::vector<scalar>> rows;
  while (std::getline(in, line)) {
    if (line.empty())
      continue;
    std::vector<scalar> row;
    std::istringstream fields(line);
    std::string field;
    while (std::getline(fields, field, ','))
      row.push_back(std::stod(field));
    int label = (int)row.back();
    row.pop_back();
    rows.push_back(row);
    set->labels.push_back(label);
    set->classes = std::max(set->classes, label + 1);
  }
  set->x = t_Matrix(rows);
  return !rows.empty();
}

inline void WriteMatrix(const std::string &path, scalar **rows, int n, int d)
{
  std::string text;
  char cell[40];
  for (int i = 0; i < n; i++) {
    for (int j = 0; j < d; j++) {
      snprintf(cell, sizeof cell, j > 0 ? " %.17g" : "%.17g", rows[i][j]);
      text += cell;
    }
    text += "\n";
  }
  WriteWholeFile(path, text);
}

// Whitespace-separated numbers, one vector per line.
inline std::vector<std::vector<scalar>> ParseRows(const std::string &text)
{
  std::vector<std::vector<scalar>> rows;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream numbers(line);
    std::vector<scalar> row;
    scalar v;
    while (numbers >> v)
      row.push_back(v);
    if (!row.empty())
      rows.push_back(row);
  }
  return rows;
}

// The blocks of an oracle's output, each ended by a line "end".
inline std::vector<std::vector<std::vector<scalar>>> ParseBlocks(const std::string &text)
{
  std::vector<std::vector<std::vector<scalar>>> blocks;
  std::istringstream in(text);
  std::string line, block;
  while (std::getline(in, line))
    if (line == "end") {
      blocks.push_back(ParseRows(block));
      block.clear();
    } else {
      block += line + "\n";
    }
  return blocks;
}

// Output of tests/oracles/numeric_oracle.py with the given arguments; status
// -1 when the interpreter or its modules are missing.
inline t_CommandResult RunNumericOracle(const std::string &arguments)
{
  return RunCommand("/usr/bin/python3 " PROJECT_ROOT "/tests/oracles/numeric_oracle.py " +
                    arguments + " 2>/dev/null");
}

#endif
