/*
 * Drives the libsvm2ml and ml2libsvm programs as separate processes in a fresh temporary
 * directory, and checks their output files, exit statuses and messages. Values and label sets are
 * compared with scikit-learn's reading through a Python oracle script, and round trips are checked
 * byte for byte. A training and a test file converted together must share their sizes. Every
 * malformed input must exit with status 3, name the file and line, and leave no output or .part
 * file behind.
 */
#include <gtest/gtest.h>

#include <string>

#include "test_util.h"

// libsvm2ml and ml2libsvm: the LIBSVM multi-label text format.

namespace {

// Shared data sets live outside the project tree; tests skip any that FileExists does not find.
const std::string shared_data = SHARED_ROOT "/data";

// Each test gets its own directory, removed in TearDown. Run changes into it first so relative
// file names land there, and joins stderr to the output so error messages can be searched.
class LibsvmFormat : public ::testing::Test {
protected:
  std::string dir;
  void SetUp() override { dir = MakeTempDirectory(); }
  void TearDown() override { RunCommand("rm -rf '" + dir + "'"); }
  t_CommandResult Run(const std::string &command)
  {
    return RunCommand("cd '" + dir + "' && " + command + " 2>&1");
  }
  // Runs the checking script in the same directory and expects status 0; the text it prints is
  // what a test compares.
  std::string Oracle(const std::string &arguments)
  {
    t_CommandResult r = Run("/usr/bin/python3 " PROJECT_ROOT "/tests/oracles/libsvm_check.py " +
                            arguments);
    EXPECT_EQ(r.status, 0) << r.output;
    return r.output;
  }
};

const std::string libsvm2ml = BUILD_ROOT "/libsvm2ml";
const std::string ml2libsvm = BUILD_ROOT "/ml2libsvm";

// Both directions against scikit-learn's reader: a file written by
// scikit-learn converts into the same values and label sets, and so does the
// file ml2libsvm writes from a dense and a sparse set (labels from 1 there),
// instances without labels included.
TEST_F(LibsvmFormat, ConversionsReadTheSameAsScikitLearnReadsThem)
{
  // The oracle writes sk.svm, and libsvm2ml converts it in both row forms with the sizes given
  // explicitly. Each result joins the list of triples (ml file, LIBSVM file, first label) for one
  // final comparison.
  Oracle("dump 5 40 7 4 sk.svm");
  std::string pairs;
  for (std::string form : {"-dense", "-sparse"}) {
    t_CommandResult r = Run(libsvm2ml + " " + form + " -features 7 -labels 4 sk.svm sk" + form +
                            ".ml");
    ASSERT_EQ(r.status, 0) << r.output;
    pairs += " sk" + form + ".ml sk.svm 0";
  }
  WriteWholeFile(dir + "/unlabelled.ml", "[MULTILABEL, SPARSE]\n$ 3\n$ 5\n$ 3\n"
                                         "2:0.5 5:-3 [ 0 1 1 ]\n4:1e-3 [ 0 0 0 ]\n[ 0 0 0 ]\n");
  int written = 0;
  for (std::string set : {std::string(PROJECT_ROOT "/examples/data/example/example.train"),
                          shared_data + "/medical/medical.gen", dir + "/unlabelled.ml"}) {
    // Missing data sets are skipped, so written counts the files actually converted and sets how
    // many "same" lines the oracle must print.
    if (!FileExists(set))
      continue;
    std::string svm = "out" + std::to_string(++written) + ".svm";
    t_CommandResult r = Run(ml2libsvm + " -first-label 1 '" + set + "' " + svm);
    ASSERT_EQ(r.status, 0) << r.output;
    pairs += " '" + set + "' " + svm + " 1";
  }
  std::string expected;
  for (int k = 0; k < 2 + written; k++)
    expected += "same\n";
  EXPECT_EQ(Oracle("compare" + pairs), expected);
}

// Files come back byte for byte: a LIBSVM file through either row form, and
// the toolkit's files through a LIBSVM file.
TEST_F(LibsvmFormat, RoundTripsAreExact)
{
  // Covers several labels on one line, lines with no label at all, and conversion with
  // -first-label 0.
  const std::string svm = "0,2 1:0.5 3:-1e-3 4:7\n 2:7\n1 4:0.25\n1,3 1:2 4:2.5\n 1:0.125\n";
  WriteWholeFile(dir + "/in.svm", svm);
  for (std::string form : {"-dense", "-sparse"}) {
    ASSERT_EQ(Run(libsvm2ml + " " + form + " -first-label 0 in.svm mid.ml").status, 0);
    ASSERT_EQ(Run(ml2libsvm + " mid.ml back.svm").status, 0);
    EXPECT_EQ(ReadWholeFile(dir + "/back.svm"), svm) << form;
  }
  // Explicit zeros of sparse rows stay, in the sparse form.
  WriteWholeFile(dir + "/zeros.svm", "2 1:0 3:4\n");
  ASSERT_EQ(Run(libsvm2ml + " zeros.svm mid.ml").status, 0);
  // The header gives instances, features and labels: one instance, features up to 3, and labels
  // 0..2, so label 2 is the third flag.
  EXPECT_EQ(ReadWholeFile(dir + "/mid.ml"), "[MULTILABEL, SPARSE]\n$ 1\n$ 3\n$ 3\n1:0 3:4 [ 0 0 1 ]\n");
  ASSERT_EQ(Run(ml2libsvm + " mid.ml back.svm").status, 0);
  EXPECT_EQ(ReadWholeFile(dir + "/back.svm"), "2 1:0 3:4\n");

  for (std::string name : {"medical/medical.gen", "emotions/emotions.train"}) {
    std::string set = shared_data + "/" + name;
    if (!FileExists(set))
      continue;
    SCOPED_TRACE(name);
    // The first header line names the row form, and lines three and four hold the feature and
    // label counts after "$ ", which libsvm2ml needs to rebuild the same header.
    std::vector<std::string> header = SplitLines(ReadWholeFile(set).substr(0, 100));
    std::string form = header[0].find("SPARSE") != std::string::npos ? "-sparse" : "-dense";
    ASSERT_EQ(Run(ml2libsvm + " '" + set + "' mid.svm").status, 0);
    t_CommandResult r = Run(libsvm2ml + " " + form + " -features " + header[2].substr(2) +
                            " -labels " + header[3].substr(2) + " mid.svm back.ml");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(ReadWholeFile(dir + "/back.ml") == ReadWholeFile(set));
  }
}

// A training and a test file converted together share their numbers of
// features and labels, taken from whichever file reaches further.
TEST_F(LibsvmFormat, FilesConvertedTogetherShareTheirSizes)
{
  // Train reaches feature 3 and test reaches label 4, so both outputs declare 3 features and 5
  // labels; comment text and blank lines are skipped.
  WriteWholeFile(dir + "/train.svm", "1 1:1 2:2\n0 3:1\n");
  WriteWholeFile(dir + "/test.svm", "# a comment line\n4 1:5 # and a comment\n\n");
  ASSERT_EQ(Run(libsvm2ml + " train.svm train.ml test.svm test.ml").status, 0);
  EXPECT_EQ(ReadWholeFile(dir + "/train.ml"),
            "[MULTILABEL, SPARSE]\n$ 2\n$ 3\n$ 5\n1:1 2:2 [ 0 1 0 0 0 ]\n3:1 [ 1 0 0 0 0 ]\n");
  EXPECT_EQ(ReadWholeFile(dir + "/test.ml"),
            "[MULTILABEL, SPARSE]\n$ 1\n$ 3\n$ 5\n1:5 [ 0 0 0 0 1 ]\n");
}

TEST_F(LibsvmFormat, FaultsNameTheLineAndLeaveNoOutput)
{
  struct t_Case {
    const char *options, *svm, *message;
  } cases[] = {
    {"", "1 1:1\na,1 2:1\n", "in.svm:2: expected a label list of integers from 0"},
    {"-first-label 1", "1 1:1\n0 2:1\n", "in.svm:2: expected a label list of integers from 1"},
    {"", "1,,2 1:1\n", "in.svm:1: expected a label list"},
    {"", "1 0:1\n", "in.svm:1: expected a pair feature:value with a feature from 1, found \"0:1\""},
    {"", "1 2:x\n", "in.svm:1: expected a pair feature:value"},
    {"", "1 2:1 3\n", "in.svm:1: expected a pair feature:value with a feature from 1, found \"3\""},
    {"", "1 2:1 2:3\n", "in.svm:1: feature 2 given twice"},
    {"-labels 3", "0 1:1\n\n2,3 1:1\n", "in.svm:3: label 3 beyond the 3 labels of -labels"},
    {"-features 2", "0 1:1 3:1\n", "in.svm:1: feature 3 beyond the 2 features of -features"},
    // A few bytes must not ask for lines of gigabytes, nor overflow the counts.
    {"", "0 1:1\n100000000 1:1\n", "in.svm:2: label 100000000 beyond the largest label count"},
    {"", "0 9223372036854775807:1\n", "in.svm:1: feature 9223372036854775807 beyond the largest"},
    {"-first-label -5", "99999995 1:1\n", "in.svm:1: label 99999995 beyond the largest label"},
  };
  // Each malformed file must exit with status 3, print the file and line with the message, and
  // leave neither out.ml nor its .part file.
  for (const t_Case &c : cases) {
    SCOPED_TRACE(c.svm);
    WriteWholeFile(dir + "/in.svm", c.svm);
    t_CommandResult r = Run(libsvm2ml + " " + c.options + " in.svm out.ml");
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.output.find(std::string("File error: libsvm2ml: ") + c.message),
              std::string::npos)
      << r.output;
    EXPECT_FALSE(FileExists(dir + "/out.ml"));
    EXPECT_FALSE(FileExists(dir + "/out.ml.part"));
  }
  WriteWholeFile(dir + "/bad.ml", "[MULTILABEL, DENSE]\n$ 2\n$ 2\n$ 2\n1 2 [ 0 1 ]\n1 x [ 1 0 ]\n");
  t_CommandResult r = Run(ml2libsvm + " bad.ml out.svm");
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.output.find("ml2libsvm: bad.ml:6: expected value 2 of 2, found \"x\""),
            std::string::npos)
    << r.output;
  EXPECT_FALSE(FileExists(dir + "/out.svm"));
  // A single file argument is refused by either program with status 2.
  EXPECT_EQ(Run(libsvm2ml + " a.svm").status, 2);
  EXPECT_EQ(Run(ml2libsvm + " a.ml").status, 2);
}

}  // namespace
