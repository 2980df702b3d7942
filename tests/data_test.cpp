/*
 * Tests for reading multi-label data files, for the fatal errors and exit codes their flaws cause,
 * for label statistics, for standardisation of dense and sparse columns, for saving selected
 * instances, and for the data steps of the mlsel driver. Each DataFiles test first gets a fresh
 * temporary directory from SetUp. Write puts text files there, and Load reads them back in dense
 * and sparse storage so the resulting rows and label lists can be compared. Reads that must fail
 * run in a death-test child through LoadToDeath. Statistics pass through MLDatasetInfo, with its
 * report captured in a memory stream. The driver tests write a parameter file and run the binary
 * from the temporary directory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "core/memory.h"
#include "core/parameters.h"
#include "data/dataset.h"
#include "dataset_util.h"
#include "test_util.h"


namespace {

// Benchmark sets live under SHARED_ROOT/data, each as data/<name>/<name>.train and .gen. Every
// test that uses them skips when the files are absent.
const std::string shared_data = SHARED_ROOT "/data";

// Reads a file in the child of a death test.
void LoadToDeath(const std::string &path, bool sparse)
{
  // Zero-initialised parameters, so the storage flag is the only setting that differs between
  // runs. The outputs are never freed; every call sits inside EXPECT_FATAL, where the child
  // process ends during the read.
  t_Parameters p = {};
  p.sparse_format = sparse;
  scalar **data = NULL;
  int **labels = NULL, *n_labels = NULL, **in_index = NULL;
  int n, d, L;
  ReadMultiLabelData(&p, &data, &labels, &n_labels, &n, &d, &L, path.c_str(), &in_index);
}

// Each test gets its own directory, which TearDown removes with rm -rf. SetUp must run before
// Write, because Write builds paths from directory.
class DataFiles : public ::testing::Test {
protected:
  std::string directory;
  void SetUp() override { directory = MakeTempDirectory(); }
  void TearDown() override { RunCommand("rm -rf '" + directory + "'"); }
  // Writing to a name that already exists replaces the file. Tests that call Write again with the
  // default name reuse the same path.
  std::string Write(const std::string &text, const std::string &name = "set")
  {
    std::string path = directory + "/" + name;
    WriteWholeFile(path, text);
    return path;
  }
};

// rows holds the expected dense rows, with 0 at every feature a sparse line leaves out. labels
// holds the 0-based positions of the non-zero flags: flags [ 0 2 0 1 ] give {1, 3}.
struct t_ReaderCase {
  const char *name;
  std::string text;
  std::vector<std::vector<double>> rows;
  std::vector<std::vector<int>> labels;
};

// Every case must give the same rows and label lists in both storages.
TEST_F(DataFiles, ReaderCasesInBothStorages)
{
  // Worked cases: sparse feature numbers are 1-based, so "3:0.5 1:2" gives {2, 0, 0.5}. A sparse
  // line holding only flags gives an all-zero row. Any non-zero flag marks its label, so [ 010 0x0
  // 00 0X1a ] gives {0, 3}. In the threshold case, -0.000001 lies exactly at 1e-6 and is kept in
  // sparse storage, while 0.0000005 and -0.0000009 become 0.
  const std::vector<t_ReaderCase> cases = {
    {"lower-case marker, blank lines between header records",
     "[multilabel, dense]\n$ 2\n\n$ 3\n$ 4\n1 2 3 [ 0 2 0 1 ]\n4 5 6 [ 1 0 0 0 ]\n",
     {{1, 2, 3}, {4, 5, 6}},
     {{1, 3}, {0}}},
    {"sparse pairs in any order, text after the marker",
     "[MultiLabel, Sparse] medical\n$ 2\n$ 3\n$ 2\n3:0.5 1:2 [ 1 0 ]\n[ 0 1 ]\n",
     {{2, 0, 0.5}, {0, 0, 0}},
     {{0}, {1}}},
    {"octal and hexadecimal flags: 010 is eight, 0X1a twenty-six",
     "[MULTILABEL, DENSE]\n$ 1\n$ 1\n$ 4\n7 [ 010 0x0 00 0X1a ]\n",
     {{7}},
     {{0, 3}}},
    {"commas, tabs and CRLF line ends as separators",
     "[MULTILABEL, DENSE]\r\n$ 2\r\n$ 3\r\n$ 2\r\n1,2,,3\t[\t1,1 ]\r\n-1e-3 , 0x1p1 4 [ 0 1 ]\r\n",
     {{1, 2, 3}, {-1e-3, 2, 4}},
     {{0, 1}, {1}}},
    {"a sparse feature given twice keeps its last value, also when that is 0",
     "[MULTILABEL, SPARSE]\n$ 2\n$ 3\n$ 1\n3:1 1:2 3:0.25 [ 1 ]\n2:5 1:1 2:0 [ 1 ]\n",
     {{2, 0, 0.25}, {1, 0, 0}},
     {{0}, {0}}},
    {"values at and below the storage threshold",
     "[MULTILABEL, DENSE]\n$ 1\n$ 4\n$ 1\n0.0000005 1 -0.000001 -0.0000009 [ 1 ]\n",
     {{0.0000005, 1, -0.000001, -0.0000009}},
     {{0}}},
  };
  // Each text is written once and read with both storages. The storage choice does not depend on
  // the file's own DENSE or SPARSE marker.
  for (const t_ReaderCase &c : cases) {
    std::string path = Write(c.text);
    for (bool sparse : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (sparse ? " (sparse storage)" : " (dense storage)"));
      t_Loaded set = Load(path, sparse);
      // A copy is needed: c is const, and the sparse pass zeroes entries in the expected rows.
      std::vector<std::vector<double>> rows = c.rows;
      if (sparse)  // values under 1e-6 are not stored
        for (auto &row : rows)
          for (double &v : row)
            if (std::fabs(v) < SPARSE_ZERO)
              v = 0;
      EXPECT_EQ(set.rows, rows);
      EXPECT_EQ(set.labels, c.labels);
    }
  }
}

// The three "$" records give n, d and L in that order, so "$ 1, $ 7, $ 3" means 1 instance of 7
// features and 3 labels. Only a read into sparse storage prints a line, even though the file
// itself is marked SPARSE.
TEST_F(DataFiles, HeaderNumbersAndProgressLines)
{
  std::string path = Write("[MULTILABEL, SPARSE]\n$ 1\n$ 7\n$ 3\n2:1 [ 0 0 1 ]\n");
  t_Loaded dense = Load(path, false);
  EXPECT_EQ(dense.n, 1);
  EXPECT_EQ(dense.d, 7);
  EXPECT_EQ(dense.L, 3);
  EXPECT_EQ(dense.output, "");
  t_Loaded sparse = Load(path, true);
  EXPECT_EQ(sparse.output, "File will be read into SPARSE data\n");
}

// Six instances, the 2nd, 5th and 6th without labels: the others close up
// in file order, whatever holes lie between them and at the end.
TEST_F(DataFiles, RemovalKeepsTheFileOrderOfTheOthers)
{
  // The 2nd, 5th and 6th lines carry flags [ 0 0 ], so only the rows 1, 3 and 4 remain, in file
  // order.
  std::string path = Write("[MULTILABEL, DENSE]\n$ 6\n$ 1\n$ 2\n"
                           "1 [ 1 0 ]\n2 [ 0 0 ]\n3 [ 0 1 ]\n4 [ 1 1 ]\n5 [ 0 0 ]\n6 [ 0 0 ]\n");
  for (bool sparse : {false, true}) {
    t_Loaded set = Load(path, sparse);
    EXPECT_EQ(set.rows, (std::vector<std::vector<double>>{{1}, {3}, {4}}));
    EXPECT_EQ(set.labels, (std::vector<std::vector<int>>{{0}, {1}, {0, 1}}));
    // find is used instead of equality, so other progress lines may surround the message.
    EXPECT_NE(set.output.find("Removed 3 instances with no labels\n"), std::string::npos);
  }
  // A single instance without labels at the start: the others move up by one.
  path = Write("[MULTILABEL, DENSE]\n$ 3\n$ 1\n$ 1\n1 [ 0 ]\n2 [ 1 ]\n3 [ 1 ]\n");
  // The first line has no label, so every later row shifts up one place.
  t_Loaded set = Load(path, false);
  EXPECT_EQ(set.rows, (std::vector<std::vector<double>>{{2}, {3}}));
  EXPECT_NE(set.output.find("Removed 1 instances with no labels\n"), std::string::npos);
  // Every instance removed: the set is empty.
  path = Write("[MULTILABEL, SPARSE]\n$ 2\n$ 2\n$ 1\n1:1 [ 0 ]\n[ 0 ]\n");
  // The second line of this file has no pairs and no labels. Removing both instances leaves n at 0
  // in either storage.
  for (bool sparse : {false, true})
    EXPECT_EQ(Load(path, sparse).n, 0);
}

// A line far longer than any fixed buffer is one instance, not two.
TEST_F(DataFiles, LongLinesAreReadWhole)
{
  // At 10 characters per value, the dense line is about 400000 characters long. The sparse line is
  // longer, because every pair adds the feature number and a colon.
  const int d = 40000;
  std::string dense_line, sparse_line;
  for (int j = 0; j < d; j++) {
    dense_line += "1.2345678 ";
    sparse_line += std::to_string(j + 1) + ":0.25 ";
  }
  // Both files share this header: 2 instances, 40000 features, 2 labels.
  std::string header = "$ 2\n$ " + std::to_string(d) + "\n$ 2\n";
  std::string dense = Write("[MULTILABEL, DENSE]\n" + header + dense_line + "[ 1 0 ]\n" +
                            dense_line + "[ 0 1 ]\n", "dense");
  std::string sparse = Write("[MULTILABEL, SPARSE]\n" + header + sparse_line + "[ 1 0 ]\n" +
                             sparse_line + "[ 0 1 ]\n", "sparse");
  // Each file is read into both storages, so that both the dense and the sparse format are checked
  // under each way of storing them.
  for (bool storage : {false, true}) {
    t_Loaded a = Load(dense, storage);
    ASSERT_EQ(a.n, 2);
    // The second row is the one checked. It would differ if part of the first line had been taken
    // as an instance of its own.
    EXPECT_EQ(a.rows[1], std::vector<double>(d, 1.2345678));
    EXPECT_EQ(a.labels, (std::vector<std::vector<int>>{{0}, {1}}));
    t_Loaded b = Load(sparse, storage);
    ASSERT_EQ(b.n, 2);
    EXPECT_EQ(b.rows[0], std::vector<double>(d, 0.25));
  }
}

// The dense row is replaced by its stored values plus an index of 1-based feature numbers that
// ends with -1. Zeros are dropped, and so is 1e-7, which is under the storage threshold: {0, -3,
// 1e-7, 0, 2.5} gives values {-3, 2.5} and index {2, 5, -1}.
TEST(ConvertToSparse, KeepsNonZeroValuesAndMarksTheEnd)
{
  scalar *row = AllocateScalarVector(5, "test");
  scalar values[5] = {0, -3, 1e-7, 0, 2.5};
  std::copy(values, values + 5, row);
  int *index = NULL;
  ConvertToSparseFormat(&row, &index, 5);
  EXPECT_EQ(std::vector<double>(row, row + 2), (std::vector<double>{-3, 2.5}));
  EXPECT_EQ(std::vector<int>(index, index + 3), (std::vector<int>{2, 5, -1}));
  FreeScalarVector(&row);
  FreeIntegerVector(&index);

  // An all-zero row keeps no values: the row pointer becomes null, and the index holds only the -1
  // end marker.
  row = AllocateScalarVector(3, "test");
  std::fill(row, row + 3, 0.0);
  ConvertToSparseFormat(&row, &index, 3);
  EXPECT_EQ(row, nullptr);
  EXPECT_EQ(index[0], -1);
  FreeIntegerVector(&index);
}

// code is the exit status the run must end with. message is a pattern matched against the output;
// the later tables escape ?, ] and $ for this reason.
struct t_FaultCase {
  const char *name;
  std::string text;
  int code;
  const char *message;
};

// Two exit codes are checked. Files that end too early, or whose header numbers cannot be read,
// end with 5 and "Read failed". Lines that are present but wrong end with 3 and "File error".
TEST_F(DataFiles, MalformedFilesEndTheRunWithTheirCode)
{
  const char *wrong = "File error: Input file wrong format";
  const char *read = "Read failed: ReadMultiLabelData";
  // The header announces 10 instances but only 9 lines follow, so reading stops at the end of the
  // file.
  std::string ten = "[MULTILABEL, DENSE]\n$ 10\n$ 1\n$ 1\n";
  for (int i = 0; i < 9; i++)
    ten += "1 [ 1 ]\n";
  // Some cases mark limits that the reader cases above do not show. "[MULTILABEL,DENSE]", with no
  // blank after the comma, is rejected. Three pairs for d = 2 fail even though a repeated feature
  // is otherwise accepted. Blank lines are accepted between header records but not between
  // instances. A feature number too large for an int fails like any other number outside 1..d.
  const std::vector<t_FaultCase> cases = {
    {"9 lines of 10", ten, 5, read},
    {"empty file", "", 5, read},
    {"ends before the header", "[MULTILABEL, DENSE]\n$ 3\n$ 2\n", 5, read},
    {"header not a number", "[MULTILABEL, DENSE]\n$ x\n$ 2\n$ 1\n", 5, read},
    {"negative count", "[MULTILABEL, DENSE]\n$ -1\n$ 2\n$ 1\n", 5, read},
    {"no marker", "MULTILABEL, DENSE]\n$ 1\n$ 1\n$ 1\n1 [ 1 ]\n", 3,
     "File error: File not in multi-label format"},
    {"unknown variant", "[MULTILABEL, CSV]\n$ 1\n$ 1\n$ 1\n1 [ 1 ]\n", 3,
     "File error: Unknown format"},
    {"variant without blank", "[MULTILABEL,DENSE]\n$ 1\n$ 1\n$ 1\n1 [ 1 ]\n", 3,
     "File error: Unknown format"},
    {"feature number 0", "[MULTILABEL, SPARSE]\n$ 1\n$ 3\n$ 1\n0:1 [ 1 ]\n", 3, wrong},
    {"feature number above d", "[MULTILABEL, SPARSE]\n$ 1\n$ 3\n$ 1\n4:1 [ 1 ]\n", 3, wrong},
    {"huge feature number", "[MULTILABEL, SPARSE]\n$ 1\n$ 3\n$ 1\n99999999999999999999:1 [ 1 ]\n",
     3, wrong},
    {"more pairs than features", "[MULTILABEL, SPARSE]\n$ 1\n$ 2\n$ 1\n1:1 2:1 1:3 [ 1 ]\n", 3,
     wrong},
    {"pair without value", "[MULTILABEL, SPARSE]\n$ 1\n$ 2\n$ 1\n2: [ 1 ]\n", 3, wrong},
    {"missing value", "[MULTILABEL, DENSE]\n$ 1\n$ 3\n$ 1\n1 ? 3 [ 1 ]\n", 3, wrong},
    {"not a number", "[MULTILABEL, DENSE]\n$ 1\n$ 2\n$ 1\n1 nan [ 1 ]\n", 3, wrong},
    {"fewer values than features", "[MULTILABEL, DENSE]\n$ 1\n$ 3\n$ 1\n1 2 [ 1 ]\n", 3, wrong},
    {"more values than features", "[MULTILABEL, DENSE]\n$ 1\n$ 1\n$ 1\n1 2 [ 1 ]\n", 3, wrong},
    {"fewer flags than labels", "[MULTILABEL, DENSE]\n$ 1\n$ 1\n$ 3\n1 [ 1 0 ]\n", 3, wrong},
    {"line ends in the flags", "[MULTILABEL, DENSE]\n$ 1\n$ 1\n$ 3\n1 [ 1 0\n", 3, wrong},
    {"flag not an integer", "[MULTILABEL, DENSE]\n$ 1\n$ 1\n$ 2\n1 [ 1 x ]\n", 3, wrong},
    {"no closing bracket", "[MULTILABEL, DENSE]\n$ 1\n$ 1\n$ 1\n1 [ 1 1 ]\n", 3, wrong},
    {"empty instance line", "[MULTILABEL, DENSE]\n$ 2\n$ 1\n$ 1\n1 [ 1 ]\n\n1 [ 1 ]\n", 3, wrong},
  };
  // Every case must end the same way whichever storage is asked for.
  for (const t_FaultCase &c : cases) {
    std::string path = Write(c.text);
    for (bool sparse : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (sparse ? " (sparse storage)" : " (dense storage)"));
      EXPECT_FATAL(LoadToDeath(path, sparse), c.code, c.message);
    }
  }
}

// A fault names the file and the line it was found on, in one line.
TEST_F(DataFiles, FaultsNameTheFileAndLine)
{
  const std::vector<t_FaultCase> cases = {
    {"bad value on line 6, after blank lines the header skips",
     "[MULTILABEL, DENSE]\n$ 2\n$ 2\n$ 1\n\n1 2 [ 1 ]\n1 ? [ 1 ]\n", 3,
     "File error: Input file wrong format: .*/set:7: Missing value \"\\?\"\n$"},
    {"line 5 ends in the flags", "[MULTILABEL, DENSE]\n$ 1\n$ 1\n$ 3\n1 [ 1 0\n", 3,
     "File error: Input file wrong format: .*/set:5: Missing label flag at the end of the line\n$"},
    {"9 lines of 10", "[MULTILABEL, DENSE]\n$ 10\n$ 1\n$ 1\n1 [ 1 ]\n", 5,
     "Read failed: ReadMultiLabelData: .*/set:6: the file ends after 1 of 10 instances\n$"},
    {"third header record", "[MULTILABEL, DENSE]\n$ 1\n$ 1\nL 1\n", 5,
     "Read failed: ReadMultiLabelData: .*/set:4: expected \"\\$ number of labels\"\n$"},
    {"unknown variant", "[MULTILABEL, CSV]\n", 3, "File error: Unknown format: .*/set:1\n$"},
  };
  // Only dense storage is used here, because the messages name the file's line and do not depend
  // on storage.
  for (const t_FaultCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = Write(c.text);
    EXPECT_FATAL(LoadToDeath(path, false), c.code, c.message);
  }
}

// Allows the process 1 GB of address space beyond what it maps now, so that
// an allocation for a huge announced count fails instead of being deferred by
// the kernel. Not under AddressSanitizer, whose shadow memory already maps
// far more.
void LimitAddressSpace()
{
#ifndef __SANITIZE_ADDRESS__
  // The first field of /proc/self/statm is the total program size in pages. If it cannot be read,
  // pages stays 0 and the limit becomes 1 GiB in all.
  long pages = 0;
  FILE *f = fopen("/proc/self/statm", "r");
  if (f != NULL) {
    if (fscanf(f, "%ld", &pages) != 1)
      pages = 0;
    fclose(f);
  }
  // Example: 50000 pages of 4096 bytes give about 205 MB, to which 2^30 bytes are added.
  rlim_t limit = (rlim_t)pages * sysconf(_SC_PAGESIZE) + (1UL << 30);
  struct rlimit r = {limit, limit};
  // The soft and hard limits are both set, so the rest of the process cannot raise them. The
  // result of setrlimit is not checked.
  setrlimit(RLIMIT_AS, &r);
#endif
}

// The header's counts cost memory only once the lines are there: a file
// announcing 2^31 - 1 instances, features or labels in a few bytes fails on
// its short lines, or reads, without allocating for the announced counts.
TEST_F(DataFiles, HugeAnnouncedCountsCostNothingBeforeTheLines)
{
  // 2147483647 is the largest 32-bit int, the 2^31 - 1 named in the test's own comment.
  const std::string big = "2147483647";
  // Each file fails on its first instance line. With L that large, the reader meets "]" where the
  // fourth flag should be. With d that large, the line ends after 3 values. The patterns match
  // only the part of the message that names the problem.
  const std::vector<t_FaultCase> cases = {
    {"instances", "[MULTILABEL, DENSE]\n$ " + big + "\n$ 1\n$ 1\n1 [ 1 ]\n", 5,
     "ends after 1 of 2147483647 instances"},
    {"labels", "[MULTILABEL, DENSE]\n$ 1\n$ 1\n$ " + big + "\n1 [ 1 0 1 ]\n", 3,
     "Missing label flag \"\\]\""},
    {"dense features", "[MULTILABEL, DENSE]\n$ 1\n$ " + big + "\n$ 1\n1 2 3 [ 1 ]\n", 3,
     "Missing value at the end of the line"},
  };
  for (const t_FaultCase &c : cases) {
    std::string path = Write(c.text);
    for (bool sparse : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (sparse ? " (sparse storage)" : " (dense storage)"));
      // The limit is set inside the death-test child, just before reading, so the test process
      // itself keeps its address space.
      EXPECT_FATAL({ LimitAddressSpace(); LoadToDeath(path, sparse); }, c.code, c.message);
    }
  }
  // A sparse file of that many features reads into sparse storage.
  std::string path = Write("[MULTILABEL, SPARSE]\n$ 1\n$ " + big + "\n$ 2\n" + big +
                           ":1.5 7:-2 [ 0 1 ]\n");
  // A sparse file whose one pair uses feature number 2147483647 must read without allocating d
  // values.
  t_Parameters p = {};
  p.sparse_format = true;
  scalar **data = NULL;
  int **labels = NULL, *n_labels = NULL, **in_index = NULL;
  int n, d, L;
  // The first read runs under the address-space limit in a child. Exit status 0 shows that one
  // instance was read without memory for the announced feature count.
  EXPECT_EXIT({
    LimitAddressSpace();
    ReadMultiLabelData(&p, &data, &labels, &n_labels, &n, &d, &L, path.c_str(), &in_index);
    exit(n == 1 ? 0 : 1);
  }, ::testing::ExitedWithCode(0), "");
  // The same file is read again in the test process, without a limit, so the arrays can be
  // inspected and freed.
  ReadMultiLabelData(&p, &data, &labels, &n_labels, &n, &d, &L, path.c_str(), &in_index);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(d, 2147483647);
  // The pairs were written as 2147483647 first and then 7, but they come back in ascending feature
  // order. Their values follow the same order, -2 and then 1.5, and the index ends with -1.
  EXPECT_EQ(std::vector<int>(in_index[0], in_index[0] + 3), (std::vector<int>{7, 2147483647, -1}));
  EXPECT_EQ(std::vector<double>(data[0], data[0] + 2), (std::vector<double>{-2, 1.5}));
  // Flags [ 0 1 ] give the label list {1}.
  EXPECT_EQ(std::vector<int>(labels[0], labels[0] + n_labels[0]), std::vector<int>{1});
  FreeMultiLabelData(&data, &labels, &n_labels, n, &in_index);
}

// A missing file ends with code 3. The path is named in a line printed before the error line.
TEST_F(DataFiles, AbsentFileNamesThePath)
{
  std::string path = directory + "/absent.train";
  EXPECT_FATAL(LoadToDeath(path, false), 3,
               "Dataset .*absent.train not found\nFile error: ReadMultiLabelData");
}

// Statistics of one or two sets of label lists.
struct t_Statistics {
  // ir and counts are filled with -1 before the call (see Statistics), so any entry MLDatasetInfo
  // leaves unset shows as -1.
  double cardinality, density, proportion, mean_ir, cvir;
  int diversity;
  std::vector<double> ir;
  std::vector<int> counts;
  std::string report;
};

// first and second are copies owned by this function, so the pointers taken from their data stay
// valid through the MLDatasetInfo call. An empty second set is passed as NULL arrays. d is only
// printed in the report.
t_Statistics Statistics(std::vector<std::vector<int>> first, std::vector<std::vector<int>> second,
                        int L, int d = 0)
{
  std::vector<int *> rows1, rows2;
  std::vector<int> counts1, counts2;
  for (auto &list : first) {
    rows1.push_back(list.data());
    counts1.push_back((int)list.size());
  }
  for (auto &list : second) {
    rows2.push_back(list.data());
    counts2.push_back((int)list.size());
  }
  t_Statistics s = {};
  s.ir.assign(L, -1);
  s.counts.assign(L, -1);
  char *text = NULL;
  size_t size = 0;
  // The open_memstream buffer and size become final at fclose. The buffer is malloc'd, so it is
  // copied into report and then released with free.
  FILE *out = open_memstream(&text, &size);
  MLDatasetInfo((int)first.size(), rows1.data(), counts1.data(), (int)second.size(),
                second.empty() ? NULL : rows2.data(), second.empty() ? NULL : counts2.data(), L,
                &s.cardinality, &s.density, &s.diversity, &s.proportion, out, &s.mean_ir,
                s.ir.data(), &s.cvir, s.counts.data(), d);
  fclose(out);
  s.report = text;
  free(text);
  return s;
}

// Worked figures: the four lists have 1, 2, 1 and 1 labels, so cardinality is 5/4 = 1.25. The
// distinct sets are {0}, {0, 1} and {2}, so diversity is 3 and proportion is 3/4. Label counts 3,
// 1, 1 give ratios of max count over count: 1, 3, 3. The report numbers labels from 1.
TEST(DatasetInfo, HandWorkedFourInstances)
{
  // {0}, {0, 1} | {0}, {2}: the second set counts with the first.
  t_Statistics s = Statistics({{0}, {0, 1}}, {{0}, {2}}, 3, 9);
  EXPECT_DOUBLE_EQ(s.cardinality, 1.25);
  EXPECT_DOUBLE_EQ(s.density, 1.25 / 3);
  EXPECT_EQ(s.diversity, 3);
  EXPECT_DOUBLE_EQ(s.proportion, 0.75);
  EXPECT_EQ(s.counts, (std::vector<int>{3, 1, 1}));
  EXPECT_EQ(s.ir, (std::vector<double>{1, 3, 3}));
  EXPECT_DOUBLE_EQ(s.mean_ir, 7.0 / 3);
  // Sample deviation of 1, 3, 3 is sqrt(4/3).
  EXPECT_NEAR(s.cvir, std::sqrt(4.0 / 3) / (7.0 / 3), 1e-12);
  EXPECT_EQ(s.report,
            "@Instances: 4\n@Features: 9\n@Labels: 3\n@Label cardinality: 1.250000\n"
            "@Label density: 0.416667\n@Label diversity: 3\n"
            "@Proportion of distinct labels: 0.750000\n"
            "IRLbl: [1, 1.0000] [2, 3.0000] [3, 3.0000]\n@MeanIR: 2.333333\n@CVIR: 0.494872\n");
}

TEST(DatasetInfo, UncarriedLabelHasRatioZeroAndLowersTheMean)
{
  // Label 1 is carried by no instance. Its ratio is 0 rather than a division by zero, so the mean
  // is (1 + 0) / 2 = 0.5.
  t_Statistics s = Statistics({{0}, {0}}, {}, 2);
  EXPECT_EQ(s.ir, (std::vector<double>{1, 0}));
  EXPECT_DOUBLE_EQ(s.mean_ir, 0.5);
  EXPECT_EQ(s.counts, (std::vector<int>{2, 0}));
  EXPECT_EQ(s.diversity, 1);
}

TEST(DatasetInfo, TwelveLabelsPrintNumbersInTwoCharacters)
{
  // Each of the twelve labels is carried once, so every ratio is 1. Label numbers are padded to
  // the width of the largest, 12, while the three-label report above uses width 1.
  std::vector<std::vector<int>> sets;
  for (int l = 0; l < 12; l++)
    sets.push_back({l});
  t_Statistics s = Statistics(sets, {}, 12);
  std::string line = s.report.substr(s.report.find("IRLbl:"));
  line = line.substr(0, line.find('\n'));
  EXPECT_EQ(line.substr(0, 34), "IRLbl: [ 1, 1.0000] [ 2, 1.0000] [");
  EXPECT_NE(line.find("[ 9, 1.0000] [10, 1.0000] [11, 1.0000] [12, 1.0000]"), std::string::npos);
}

// Label sets that differ only in a low label beside a label above 53 are
// still different sets.
TEST(DatasetInfo, DiversityIsExactForManyLabels)
{
  // {59} appears twice and counts once. {0, 59}, {1, 59} and {0, 1, 59} are all distinct, which
  // gives 4.
  t_Statistics s = Statistics({{59}, {0, 59}, {59}, {1, 59}, {0, 1, 59}}, {}, 60);
  EXPECT_EQ(s.diversity, 4);
}

struct t_Expected {
  const char *name;
  int instances, features, labels, diversity;
  double cardinality, density, proportion, mean_ir, cvir;
};

// Figures of training and test files together, computed independently.
TEST(DatasetInfo, BenchmarkSetsInBothStorages)
{
  // Instances count both files together, while features and labels come from the header.
  const t_Expected sets[] = {
    {"emotions", 593, 72, 6, 27, 1.868465, 0.311411, 0.045531, 1.478068, 0.179571},
    {"yeast", 2417, 103, 14, 198, 4.237071, 0.302648, 0.081920, 7.196811, 1.883751},
  };
  for (const t_Expected &e : sets) {
    std::string base = shared_data + "/" + e.name + "/" + e.name;
    // GTEST_SKIP returns from the whole test, so a missing first set also skips the second.
    if (!FileExists(base + ".train") || !FileExists(base + ".gen"))
      GTEST_SKIP() << "benchmark data absent";
    for (bool sparse : {false, true}) {
      SCOPED_TRACE(std::string(e.name) + (sparse ? " sparse" : " dense"));
      t_Loaded train = Load(base + ".train", sparse), test = Load(base + ".gen", sparse);
      // L and d are taken from the test file's header.
      t_Statistics s = Statistics(train.labels, test.labels, test.L, test.d);
      EXPECT_EQ(train.n + test.n, e.instances);
      EXPECT_EQ(test.d, e.features);
      EXPECT_EQ(test.L, e.labels);
      EXPECT_EQ(s.diversity, e.diversity);
      EXPECT_NEAR(s.cardinality, e.cardinality, 5e-7);
      EXPECT_NEAR(s.density, e.density, 5e-7);
      EXPECT_NEAR(s.proportion, e.proportion, 5e-7);
      EXPECT_NEAR(s.mean_ir, e.mean_ir, 5e-7);
      EXPECT_NEAR(s.cvir, e.cvir, 5e-7);
    }
  }
}

// 159 labels: a code of summed powers of two would merge about 1200 sets.
TEST(DatasetInfo, BibtexDiversity)
{
  std::string base = shared_data + "/bibtex/bibtex";
  if (!FileExists(base + ".train") || !FileExists(base + ".gen"))
    GTEST_SKIP() << "benchmark data absent";
  // bibtex is read into sparse storage only.
  t_Loaded train = Load(base + ".train", true), test = Load(base + ".gen", true);
  EXPECT_EQ(Statistics(train.labels, test.labels, test.L).diversity, 2856);
}

typedef std::vector<std::vector<double>> t_Matrix;

TEST(Typify, DenseColumnsAreStandardisedWithTrainingStatistics)
{
  // Column 0: 1, 2, 3 (mean 2, deviation sqrt(2/3)); column 1 constant 5.
  t_Rows train(t_Matrix{{1, 5}, {2, 5}, {3, 5}});
  t_Rows test(t_Matrix{{4, 5}, {2, 7}});
  TypifyInputData(train.rows.data(), test.rows.data(), 3, 2, 2);
  // z is 1 over the population deviation sqrt(2/3), about 1.2247. The test value 4 lies 2 above
  // the mean, which gives 2.4495.
  const double z = 1 / std::sqrt(2.0 / 3);
  EXPECT_NEAR(train.values[0][0], -z, 1e-12);
  EXPECT_NEAR(train.values[1][0], 0, 1e-12);
  EXPECT_NEAR(train.values[2][0], z, 1e-12);
  EXPECT_NEAR(test.values[0][0], 2 * z, 1e-12);
  EXPECT_NEAR(test.values[0][0], 2.4495, 1e-4);
  // A constant column is neither centred nor scaled, in either set.
  EXPECT_EQ(train.values[0][1], 5);
  EXPECT_EQ(test.values[0][1], 5);
  EXPECT_EQ(test.values[1][1], 7);
}

// Deviations stay exact on a column whose mean dwarfs its spread.
TEST(Typify, LargeMeanDoesNotLoseTheDeviation)
{
  // Near 1e9, squaring the values and then subtracting the squared mean would cancel most of the
  // digits in double. The expected results are the same as for 1, 2, 3.
  t_Rows train(t_Matrix{{1e9 + 1}, {1e9 + 2}, {1e9 + 3}});
  t_Rows test(t_Matrix{{1e9 + 4}});
  TypifyInputData(train.rows.data(), test.rows.data(), 3, 1, 1);
  EXPECT_NEAR(train.values[0][0], -1 / std::sqrt(2.0 / 3), 1e-6);
  EXPECT_NEAR(test.values[0][0], 2 / std::sqrt(2.0 / 3), 1e-6);
}

// Sparse rows: stored values and 1-based feature numbers ending with -1.
struct t_SparseRows {
  // values holds the stored values of each row. index holds the matching 1-based feature numbers,
  // to which the constructor appends -1.
  std::vector<std::vector<double>> values;
  std::vector<std::vector<int>> index;
  std::vector<scalar *> rows;
  std::vector<int *> indices;
  t_SparseRows(std::vector<std::vector<double>> v, std::vector<std::vector<int>> f)
      : values(std::move(v)), index(std::move(f))
  {
    // All pointers are taken after the -1 is pushed, and the vectors are never resized later, so
    // rows and indices stay valid. An empty row is given a NULL value pointer.
    for (size_t i = 0; i < values.size(); i++) {
      index[i].push_back(-1);
      rows.push_back(values[i].empty() ? NULL : values[i].data());
      indices.push_back(index[i].data());
    }
  }
};

// Deviations are taken over stored values only. Feature 1, with 2 and 4, has deviation 1, whereas
// counting the empty third row's 0 would give sqrt(8/3). Values are divided but not centred: the
// 10 of feature 4 becomes 1, and the test's 50 becomes 5. Feature 2 has a single value, deviation
// 0, so its 7 and 9 stay as they are.
TEST(Typify, SparseFeaturesAreOnlyScaledByTheirOwnDeviation)
{
  // Feature 1: 2 and 4 (deviation 1); feature 2: stored once; feature 3: 1 and
  // 3 (deviation 1); feature 4: 10 and 30 (deviation 10).
  t_SparseRows train({{2, 1, 10}, {4, 7, 3, 30}, {}}, {{1, 3, 4}, {1, 2, 3, 4}, {}});
  t_SparseRows test({{6, 9, 50}}, {{1, 2, 4}});
  // The arguments are 3 training rows, 1 test row and 4 features.
  TypifySparseData(train.rows.data(), test.rows.data(), 3, 1, 4, train.indices.data(),
                   test.indices.data());
  EXPECT_EQ(train.values[0], (std::vector<double>{2, 1, 1}));
  EXPECT_EQ(train.values[1], (std::vector<double>{4, 7, 3, 3}));
  EXPECT_EQ(test.values[0], (std::vector<double>{6, 9, 5}));
  // Standardisation changes only the values; the feature numbers stay as they were.
  EXPECT_EQ(train.index[0], (std::vector<int>{1, 3, 4, -1}));
}

// The same standardisation computed by numpy on the emotions set.
TEST(Typify, EmotionsAgreesWithNumpy)
{
  std::string base = shared_data + "/emotions/emotions";
  if (!FileExists(base + ".train") || !FileExists(base + ".gen"))
    GTEST_SKIP() << "benchmark data absent";
  std::string directory = MakeTempDirectory();
  std::string script = directory + "/typify.py";
  // The script skips the 4 header lines, keeps the text before "[", and uses numpy's std, which is
  // the population deviation. Columns with deviation up to 1e-6 are left unchanged. %.17g prints
  // each double with enough digits to read it back exactly.
  WriteWholeFile(script,
                 "import sys, numpy as np\n"
                 "def rows(p):\n"
                 "    return np.array([[float(v) for v in l.split('[')[0].split()]\n"
                 "                     for l in open(p).read().split('\\n')[4:] if l.strip()])\n"
                 "a, b = rows(sys.argv[1]), rows(sys.argv[2])\n"
                 "m, s = a.mean(0), a.std(0)\n"
                 "k = s > 1e-6\n"
                 "b[:, k] = (b[:, k] - m[k]) / s[k]\n"
                 "np.savetxt(sys.stdout, b, fmt='%.17g')\n");
  t_CommandResult r = RunCommand("/usr/bin/python3 " + script + " " + base + ".train " + base +
                                 ".gen");
  // The temporary directory is removed before the status is checked, so a skipped run leaves
  // nothing behind.
  RunCommand("rm -rf '" + directory + "'");
  if (r.status != 0)
    GTEST_SKIP() << "numpy unavailable";
  t_Loaded train = Load(base + ".train", false), test = Load(base + ".gen", false);
  t_Rows a(train.rows), b(test.rows);
  TypifyInputData(a.rows.data(), b.rows.data(), train.n, test.n, train.d);
  std::istringstream expected(r.output);
  // Values are read in row-major order, matching the layout savetxt writes: one test row per line.
  for (int i = 0; i < test.n; i++)
    for (int j = 0; j < test.d; j++) {
      double v;
      ASSERT_TRUE(expected >> v);
      ASSERT_NEAR(b.values[i][j], v, 1e-9) << "row " << i << " column " << j;
    }
}

// The values are chosen so that six significant digits would change them. SetUp builds the pointer
// arrays after the base SetUp has created the directory.
class SelectedDataset : public DataFiles {
protected:
  // Values that six significant digits would change.
  t_Rows rows{t_Matrix{{1.0 / 3, -73.302422, 0},
                      {1e-300, 123456789.125, 2},
                      {0.1, 0.2, 0.30000000000000004},
                      {-1, 0, 1e6}}};
  std::vector<std::vector<int>> labels{{0}, {1, 2}, {0, 2}, {1}};
  // label_rows points into labels, which is never resized afterwards.
  std::vector<int *> label_rows;
  std::vector<int> n_labels;
  void SetUp() override
  {
    DataFiles::SetUp();
    for (auto &list : labels) {
      label_rows.push_back(list.data());
      n_labels.push_back((int)list.size());
    }
  }
};

TEST_F(SelectedDataset, ZeroOneSelectionReadsBackExactly)
{
  std::string path = directory + "/set.selected";
  // Instance 1 is left out, so the header announces 3 instances. 1/3 is written as
  // 0.3333333333333333 and 1e6 as 1e+06, and flag lists end with two blanks before "]".
  int selection[] = {1, 0, 1, 1};
  SaveSelectedDataset(rows.rows.data(), label_rows.data(), 4, 3, n_labels.data(), 3, NULL,
                      selection, path.c_str());
  std::string text = ReadWholeFile(path);
  const std::string head =
    "[MULTILABEL, dense]\n$ 3\n$ 3\n$ 3\n0.3333333333333333 -73.302422 0 [ 1 0 0  ]\n";
  EXPECT_EQ(text.substr(0, head.size()), head);
  EXPECT_NE(text.find("-1 0 1e+06 [ 0 1 0  ]\n"), std::string::npos);
  for (bool sparse : {false, true}) {
    t_Loaded set = Load(path, sparse);
    std::vector<std::vector<double>> expected = {rows.values[0], rows.values[2], rows.values[3]};
    if (sparse)
      expected[0][2] = 0;
    EXPECT_EQ(set.rows, expected);
    EXPECT_EQ(set.labels, (std::vector<std::vector<int>>{labels[0], labels[2], labels[3]}));
  }
}

// An instance selected m times stands m times in the file.
TEST_F(SelectedDataset, MultiplicitiesAreWrittenOut)
{
  std::string path = directory + "/set.selected";
  // Selection counts {2, 0, 1, 3} give 6 lines: copies of each instance sit together, and
  // instances keep their order, 0, 0, 2, 3, 3, 3.
  int selection[] = {2, 0, 1, 3};
  SaveSelectedDataset(rows.rows.data(), label_rows.data(), 4, 3, n_labels.data(), 3, NULL,
                      selection, path.c_str());
  t_Loaded set = Load(path, false);
  ASSERT_EQ(set.n, 6);
  std::vector<int> order = {0, 0, 2, 3, 3, 3};
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(set.rows[i], rows.values[order[i]]);
    EXPECT_EQ(set.labels[i], labels[order[i]]);
  }
  // Without a selection every instance is written once.
  SaveSelectedDataset(rows.rows.data(), label_rows.data(), 4, 3, n_labels.data(), 3, NULL, NULL,
                      path.c_str());
  EXPECT_EQ(Load(path, false).rows, rows.values);
}

TEST_F(SelectedDataset, SparseStorageWritesPairs)
{
  // The middle row has no stored values. Its line holds only flags, and the reader turns it back
  // into an all-zero row.
  t_SparseRows sparse({{0.1, 2}, {}, {7.25}}, {{1, 3}, {}, {2}});
  std::string path = directory + "/set.selected";
  // Label lists come from the fixture; only the first three of its four are used.
  int selection[] = {1, 1, 1};
  SaveSelectedDataset(sparse.rows.data(), label_rows.data(), 3, 3, n_labels.data(), 3,
                      sparse.indices.data(), selection, path.c_str());
  std::string text = ReadWholeFile(path);
  // The marker "sparse" is in lower case; the reader's cases above show that the marker's case
  // does not matter.
  EXPECT_EQ(text, "[MULTILABEL, sparse]\n$ 3\n$ 3\n$ 3\n1:0.1 3:2 [ 1 0 0  ]\n[ 0 1 1  ]\n"
                  "2:7.25 [ 1 0 1  ]\n");
  t_Loaded set = Load(path, true);
  EXPECT_EQ(set.rows, (std::vector<std::vector<double>>{{0.1, 0, 2}, {0, 0, 0}, {0, 7.25, 0}}));
}

TEST_F(SelectedDataset, UncreatableFileIsFatal)
{
  // The parent directories do not exist, so the file cannot be created and the save ends with code
  // 3.
  std::string path = directory + "/no/such/dir/set.selected";
  EXPECT_FATAL(SaveSelectedDataset(rows.rows.data(), label_rows.data(), 4, 3, n_labels.data(), 3,
                                   NULL, NULL, path.c_str()),
               3, "File error: Cannot open selected instances file");
}

// Runs of mlsel that exercise the data steps of the driver.
class DriverData : public DataFiles {
protected:
  // Rewrites the same params file on every call. Its first line is the header text written before
  // the given settings.
  std::string Params(const std::string &lines)
  {
    std::string path = directory + "/params";
    WriteWholeFile(path, "#########multi-label\n" + lines);
    return path;
  }
  // mlsel started in the temporary directory with the given HOME.
  t_CommandResult Mlsel(const std::string &home, const std::string &arguments)
  {
    // The driver keeps its arrays until the process ends: no leak report.
    return RunCommand("cd '" + directory + "' && HOME='" + home + "' ASAN_OPTIONS=detect_leaks=0 " +
                      MLSEL_BINARY " " + arguments + " 2>&1");
  }
};

// With "Data directory" set to "data", this HOME makes the driver read from the same place as
// shared_data.
const std::string shared_home = SHARED_ROOT;

TEST_F(DriverData, BenchmarkStatisticsInTheOutputFile)
{
  // The IRLbl values between head and tail are not compared. "391 -> 391" and "1500 -> 1500" are
  // the training counts, while @Instances counts both files.
  struct t_Report {
    const char *name;
    const char *head;
    const char *tail;
  } reports[] = {
    {"emotions",
     "@Instances: 593\n@Features: 72\n@Labels: 6\n@Label cardinality: 1.868465\n"
     "@Label density: 0.311411\n@Label diversity: 27\n@Proportion of distinct labels: 0.045531\n"
     "IRLbl: [1, ",
     "]\n@MeanIR: 1.478068\n@CVIR: 0.179571\nCI None method: 391 -> 391 instances\n"
     "@CI Reduction: 0.000000\n@Reduction: 0.000000\n@Total time: "},
    {"yeast",
     "@Instances: 2417\n@Features: 103\n@Labels: 14\n@Label cardinality: 4.237071\n"
     "@Label density: 0.302648\n@Label diversity: 198\n@Proportion of distinct labels: 0.081920\n"
     "IRLbl: [ 1, ",
     "]\n@MeanIR: 7.196811\n@CVIR: 1.883751\nCI None method: 1500 -> 1500 instances\n"
     "@CI Reduction: 0.000000\n@Reduction: 0.000000\n@Total time: "},
  };
  for (const t_Report &report : reports) {
    if (!FileExists(shared_data + "/" + report.name + "/" + report.name + ".gen"))
      GTEST_SKIP() << "benchmark data absent";
    for (const char *sparse : {"false", "true"}) {
      SCOPED_TRACE(std::string(report.name) + " sparse " + sparse);
      // The params file and the out file are rewritten on every run.
      Params("Data directory: \"data\"\nSeed: 1\nSparse format: " + std::string(sparse) + "\n");
      t_CommandResult r = Mlsel(shared_home, std::string(report.name) + " params out");
      ASSERT_EQ(r.status, 0) << r.output;
      std::string out = ReadWholeFile(directory + "/out");
      EXPECT_NE(out.find(std::string("Random seed: 1 (fixed)\n") + report.head), std::string::npos)
          << out;
      EXPECT_NE(out.find(report.tail), std::string::npos) << out;
    }
  }
}

// Bytes of both storages of a training file, counted from its text.
std::string StorageSizes(const std::string &path)
{
  // Recomputes the sizes the driver prints. The sparse size is 16 bytes per instance plus 12 per
  // value of magnitude at least 1e-6. The dense size is 8 n d + 8 n bytes. Example: n = 1000 with
  // 50000 stored values gives (16000 + 600000) / 2^30 GB.
  std::istringstream in(ReadWholeFile(path));
  std::string line, token;
  std::getline(in, line);
  bool sparse = line.find("SPARSE") != std::string::npos;
  long n = 0, d = 0, stored = 0;
  in >> token >> n >> token >> d >> token;
  // The extraction above stops after the third "$", so this getline consumes the rest of that
  // line, the label count.
  std::getline(in, line);  // the number of labels
  while (std::getline(in, line)) {
    // Only the text before "[" holds values; in sparse files each token's value follows the ":".
    std::istringstream values(line.substr(0, line.find('[')));
    while (values >> token) {
      std::string value = sparse ? token.substr(token.find(':') + 1) : token;
      if (std::fabs(std::stod(value)) >= 1e-6)
        stored++;
    }
  }
  char text[100];
  double gibibyte = 1024.0 * 1024.0 * 1024.0;
  // The text must match the driver's output exactly, including %.5lf rounding and the two blanks
  // after "Dense size:".
  snprintf(text, sizeof text, "Sparse size: %.5lf GB\nDense size:  %.5lf GB\n",
           (16.0 * n + 12.0 * stored) / gibibyte, (8.0 * n * d + 8.0 * n) / gibibyte);
  return text;
}

// With sparse storage asked for, a set is kept sparse only when that is
// smaller; the stages after the switch see dense data (the selected file is
// dense, and dense standardisation centres every column).
TEST_F(DriverData, SparseStorageIsKeptOnlyWhenSmaller)
{
  struct t_Case {
    const char *name;
    bool switches;
  } cases[] = {{"scene", true}, {"medical", false}, {"tmc2007", false}};
  for (const t_Case &c : cases) {
    std::string train = shared_data + "/" + c.name + "/" + c.name + ".train";
    if (!FileExists(train))
      GTEST_SKIP() << "benchmark data absent";
    SCOPED_TRACE(c.name);
    Params("Data directory: \"data\"\nSeed: 1\nShow progress: 1\nSparse format: true\n"
           "Save selection: true\n");
    t_CommandResult r = Mlsel(shared_home, std::string(c.name) + " params out");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find(StorageSizes(train)), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Switching to dense format\n") != std::string::npos, c.switches);
    std::string selected = directory + "/" + c.name + ".selected";
    // Both markers are 21 characters long. The dense marker takes in the "$" that starts the next
    // line.
    std::string marker = ReadWholeFile(selected).substr(0, 21);
    EXPECT_EQ(marker, c.switches ? "[MULTILABEL, dense]\n$" : "[MULTILABEL, sparse]\n");
    if (!c.switches)
      continue;
    t_Loaded set = Load(selected, false);
    // A first column whose mean is 0 shows that the saved rows were centred, as dense
    // standardisation does.
    double sum = 0;
    for (const auto &row : set.rows)
      sum += row[0];
    EXPECT_NEAR(sum / set.n, 0, 1e-9);
  }
}

// The selected file goes to the start directory and reads back as the
// training set the later stages see, standardised or not.
TEST_F(DriverData, SavedSelectionIsTheTrainingSet)
{
  // The bundled example set is read through HOME, from examples/data/example.
  std::string home = PROJECT_ROOT "/examples";
  std::string base = home + "/data/example/example";
  for (bool typify : {false, true}) {
    SCOPED_TRACE(typify ? "typified" : "raw");
    Params(std::string("Data directory: \"data\"\nSeed: 3\nSave selection: true\nTypify: ") +
           (typify ? "true" : "false") + "\n");
    t_CommandResult r = Mlsel(home, "example params out");
    ASSERT_EQ(r.status, 0) << r.output;
    // The selected file goes to the start directory, not beside the data.
    EXPECT_FALSE(FileExists(base + ".selected"));
    std::string out = ReadWholeFile(directory + "/out");
    EXPECT_NE(out.find("@Instances: 300\n@Features: 10\n@Labels: 5\n"), std::string::npos);
    t_Loaded train = Load(base + ".train", false), test = Load(base + ".gen", false);
    t_Rows a(train.rows), b(test.rows);
    // The expected rows are computed with the same standardisation, and EXPECT_EQ requires the
    // saved values to match them exactly.
    if (typify)
      TypifyInputData(a.rows.data(), b.rows.data(), train.n, test.n, train.d);
    t_Loaded selected = Load(directory + "/example.selected", false);
    EXPECT_EQ(selected.rows, a.values);
    EXPECT_EQ(selected.labels, train.labels);
  }
}

// Only the training file exists. The run ends with code 3, and the error line must come after the
// "Dense file format" progress line, which shows that the training file was read first.
TEST_F(DriverData, TestFileIsSoughtAfterTheTrainingFileIsRead)
{
  RunCommand("mkdir -p '" + directory + "/sets/a'");
  WriteWholeFile(directory + "/sets/a/tiny.train", "[MULTILABEL, DENSE]\n$ 1\n$ 1\n$ 1\n1 [ 1 ]\n");
  Params("Data directory: \"sets\"\nSeed: 1\nShow progress: 1\n");
  t_CommandResult r = Mlsel(directory, "tiny params out");
  EXPECT_EQ(r.status, 3);
  size_t read = r.output.find("Dense file format\n");
  size_t failed = r.output.find("File error: ");
  ASSERT_NE(read, std::string::npos) << r.output;
  EXPECT_GT(failed, read);
}

// Rows are read by the test file's numbers: they must agree with the
// training file's.
TEST_F(DriverData, TrainingAndTestHeadersMustAgree)
{
  // The training header has 1 feature and the test header 2, so the driver stops with code 3.
  RunCommand("mkdir -p '" + directory + "/sets'");
  WriteWholeFile(directory + "/sets/tiny.train", "[MULTILABEL, DENSE]\n$ 1\n$ 1\n$ 2\n1 [ 1 0 ]\n");
  WriteWholeFile(directory + "/sets/tiny.gen", "[MULTILABEL, DENSE]\n$ 1\n$ 2\n$ 2\n1 2 [ 1 0 ]\n");
  Params("Data directory: \"sets\"\nSeed: 1\n");
  t_CommandResult r = Mlsel(directory, "tiny params out");
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.output.find("File error: main: training and test files differ"), std::string::npos);
}

}  // namespace
