/*
 * Runs the built arff2ml converter as a separate shell command on ARFF and XML label files written
 * to a per-test temporary directory, then checks its exit status, its captured messages and the
 * text of the file it writes. The fixture creates the directory in SetUp and removes it in
 * TearDown; Convert assembles the command line and ConvertText adds the write-convert-read round
 * trip. Header lines "$ a\n$ b\n$ c" in the expected texts hold the instance, input and label
 * counts. Benchmark tests compare against the toolkit's converted files and skip when either file
 * is absent.
 */
#include <gtest/gtest.h>

#include <string>

#include "dataset_util.h"
#include "test_util.h"

namespace {

// ARFF sources of the benchmark sets; the converted files expected from them sit in
// converted_directory under <name>/<name>.train and <name>.gen.
const std::string arff_directory = SHARED_ROOT "/data/arff";
const std::string converted_directory = SHARED_ROOT "/data";

class Arff2ml : public ::testing::Test {
protected:
  std::string directory;
  // A fresh directory for each test keeps one test's in/out files from being read by another;
  // TearDown removes it even after a failed assertion.
  void SetUp() override { directory = MakeTempDirectory(); }
  void TearDown() override { RunCommand("rm -rf '" + directory + "'"); }
  t_CommandResult Convert(const std::string &options, const std::string &arff,
                          const std::string &xml, const std::string &output)
  {
    // The three paths are single-quoted so names with spaces reach the converter as one argument,
    // and 2>&1 puts its error messages into r.output, where the fault tests search for them.
    return RunCommand(std::string(BUILD_ROOT "/arff2ml ") + options + " '" + arff + "' '" + xml +
                      "' '" + output + "' 2>&1");
  }
  // Converts ARFF and XML texts and returns the output text.
  std::string ConvertText(const std::string &options, const std::string &arff,
                          const std::string &xml)
  {
    // The fixed names in.arff, in.xml and out are overwritten on each call, so a second call in
    // one test replaces the first one's files.
    WriteWholeFile(directory + "/in.arff", arff);
    WriteWholeFile(directory + "/in.xml", xml);
    t_CommandResult r = Convert(options, directory + "/in.arff", directory + "/in.xml",
                                directory + "/out");
    // EXPECT rather than ASSERT: a failed conversion is reported, but the function still returns
    // whatever the out file holds.
    EXPECT_EQ(r.status, 0) << r.output;
    return ReadWholeFile(directory + "/out");
  }
};

// Each file is loaded once per storage form, so the two must agree on counts, rows and labels
// whether the reader keeps them dense or sparse.
void ExpectSameSet(const std::string &a, const std::string &b)
{
  for (bool sparse : {false, true}) {
    SCOPED_TRACE(sparse ? "sparse storage" : "dense storage");
    t_Loaded x = Load(a, sparse), y = Load(b, sparse);
    EXPECT_EQ(x.n, y.n);
    EXPECT_EQ(x.d, y.d);
    EXPECT_EQ(x.L, y.L);
    EXPECT_TRUE(x.rows == y.rows);
    EXPECT_TRUE(x.labels == y.labels);
  }
}

// The public ARFF distributions convert into the benchmark files: byte for
// byte in their own row form, and into the same rows in the other form.
TEST_F(Arff2ml, BenchmarkSetsConvertIntoTheToolkitFiles)
{
  for (std::string name : {"emotions", "medical"}) {
    for (std::string part : {"train", "test"}) {
      std::string arff = arff_directory + "/" + name + "-" + part + ".arff";
      std::string xml = arff_directory + "/" + name + ".xml";
      std::string expected = converted_directory + "/" + name + "/" + name +
                             (part == "train" ? ".train" : ".gen");
      // GTEST_SKIP ends the whole test, so one absent file also skips every set and part after it.
      if (!FileExists(arff) || !FileExists(expected))
        GTEST_SKIP() << "benchmark data absent";
      // The empty option keeps the row form of the source and must match the benchmark byte for
      // byte; the forced forms need only yield the same rows.
      for (std::string form : {"", "-dense", "-sparse"}) {
        SCOPED_TRACE(name + " " + part + " " + form);
        std::string output = directory + "/" + name + "." + part + form;
        t_CommandResult r = Convert(form, arff, xml, output);
        ASSERT_EQ(r.status, 0) << r.output;
        if (form.empty()) {
          EXPECT_TRUE(ReadWholeFile(output) == ReadWholeFile(expected));
        }
        ExpectSameSet(output, expected);
      }
    }
  }
}

// The XML nests jazz inside "rock &amp; roll"; both count as labels, and the label flags in the
// expected rows follow attribute order in the ARFF, not XML order.
const char *const small_xml =
  "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
  "<labels xmlns=\"http://mulan.sourceforge.net/labels\">\n"
  "<label name=\"rock &amp; roll\"><label name='jazz'></label></label>\n"
  "</labels>\n";

// Labels may stand anywhere among the attributes; nominal features become the
// position of their value; quoted names and values are unquoted.
TEST_F(Arff2ml, DenseRowsWithNominalFeaturesAndLabelsInTheMiddle)
{
  // Trace of the first row "1.5,1,red,0,-2e-3": colour red is value 0, jazz 1, rock & roll 0,
  // giving "1.5 0 -2e-3 [ 1 0 ]"; numbers are copied as written, so -2e-3 and 0.0 are not
  // reformatted. The blank line and the % comment among the rows are skipped.
  std::string arff = "% a comment\n@RELATION 'small set'\n\n"
                     "@attribute 'first feature' numeric\n"
                     "@attribute jazz {0,1}\n"
                     "@ATTRIBUTE colour {red, 'dark blue', green}\n"
                     "@attribute 'rock & roll' {0,1}\n"
                     "@attribute weight REAL\n"
                     "@data\n"
                     "% another comment\n"
                     "1.5,1,red,0,-2e-3\n"
                     "0,0,'dark blue',1,7\n"
                     "\n"
                     "3,1,green,1,0.0\n";
  // "$ 3\n$ 3\n$ 2": three rows, three inputs (first feature, colour, weight) and two labels.
  EXPECT_EQ(ConvertText("", arff, small_xml),
            "[MULTILABEL, DENSE]\n$ 3\n$ 3\n$ 2\n"
            "1.5 0 -2e-3 [ 1 0 ]\n0 1 7 [ 0 1 ]\n3 2 0.0 [ 1 1 ]\n");
  // Sparse output numbers inputs from 1 and drops zero entries: in the first row colour 0 is left
  // out, so only 1:1.5 and 3:-2e-3 remain.
  EXPECT_EQ(ConvertText("-sparse", arff, small_xml),
            "[MULTILABEL, SPARSE]\n$ 3\n$ 3\n$ 2\n"
            "1:1.5 3:-2e-3 [ 1 0 ]\n2:1 3:7 [ 0 1 ]\n1:3 2:2 [ 1 1 ]\n");
}

// In sparse rows an absent attribute holds 0, or its first nominal value.
TEST_F(Arff2ml, SparseRowsFillAbsentAttributes)
{
  // Label rock & roll declares {1,0}, so its first value, and the value it takes when absent, is
  // 1.
  std::string arff = "@relation s\n"
                     "@attribute a numeric\n"
                     "@attribute b {x,y}\n"
                     "@attribute c numeric\n"
                     "@attribute jazz {0,1}\n"
                     "@attribute 'rock & roll' {1,0}\n"
                     "@data\n"
                     "{0 2.5,3 1}\n"
                     "{1 y,2 0,4 0}\n"
                     "{}\n";
  // Trace: row {0 2.5,3 1} has b absent (x, position 0), c absent (0), jazz 1, and rock & roll
  // absent (first value 1), giving "1:2.5 [ 1 1 ]"; the empty row {} gives "[ 0 1 ]".
  EXPECT_EQ(ConvertText("", arff, small_xml),
            "[MULTILABEL, SPARSE]\n$ 3\n$ 3\n$ 2\n"
            "1:2.5 [ 1 1 ]\n2:1 [ 0 0 ]\n[ 0 1 ]\n");
  EXPECT_EQ(ConvertText("-dense", arff, small_xml),
            "[MULTILABEL, DENSE]\n$ 3\n$ 3\n$ 2\n"
            "2.5 0 0 [ 1 1 ]\n0 1 0 [ 0 0 ]\n0 0 0 [ 0 1 ]\n");
}

TEST_F(Arff2ml, FaultsEndTheConversionWithAMessage)
{
  const std::string header = "@relation f\n@attribute a numeric\n@attribute b {u,v}\n"
                             "@attribute jazz {0,1}\n@attribute 'rock & roll' {0,1}\n@data\n";
  struct t_Case {
    std::string arff;
    const char *message;
  } cases[] = {
    {header + "1,u,0,1\n?,u,1,1\n", "missing value of attribute a (line 8)"},
    {header + "1,w,0,1\n", "value not declared for attribute b: w"},
    {header + "1,u,2,1\n", "label jazz is neither 0 nor 1: 2"},
    {header + "1,u,1\n", "row with 3 values for 4 attributes"},
    {header + "x1,u,1,1\n", "not a number for attribute a: x1"},
    {header + "{0 1,9 1}\n", "bad attribute index in sparse entry: 9 1"},
    {"@relation f\n@attribute a numeric\n@attribute jazz {0,1}\n@data\n1,1\n",
     "label not among the attributes: rock & roll"},
    {"@relation f\n@attribute a string\n@data\n", "attribute type not supported: string"},
    // A control character of the file is written as \xHH: the message stays one line.
    {header + "1,u\rv,0,1\n", "value not declared for attribute b: u\\x0dv"},
  };
  for (const t_Case &c : cases) {
    SCOPED_TRACE(c.message);
    WriteWholeFile(directory + "/in.arff", c.arff);
    WriteWholeFile(directory + "/in.xml", small_xml);
    t_CommandResult r = Convert("", directory + "/in.arff", directory + "/in.xml",
                                directory + "/out");
    // Status 3 with the "File error: arff2ml: " prefix marks every fault of an input file.
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.output.find(std::string("File error: arff2ml: ") + c.message), std::string::npos)
        << r.output;
  }
  // "-csv" is not taken as an option here: it is counted as a fourth file, so the argument count
  // check fails with status 2.
  t_CommandResult usage = Convert("-csv", "a", "b", "c");
  EXPECT_EQ(usage.status, 2);
  EXPECT_NE(usage.output.find("Unspecified error: arff2ml: 2 or 3 files expected, 4 given\n"),
            std::string::npos) << usage.output;
}

// A set whose relation name gives the number of labels converts into the same
// file as the set with an XML file naming the same labels: labels first or
// last, dense or sparse rows, nominal or numeric label attributes, in every
// output form.
TEST_F(Arff2ml, LabelCountInTheRelationNameConvertsLikeAnXmlFile)
{
  // The jazz label is declared numeric: label attributes may be numeric as well as nominal {0,1}.
  const std::string labels = "@attribute 'rock & roll' {0,1}\n@attribute jazz numeric\n";
  const std::string features = "@ATTRIBUTE 'first feature' numeric\n"
                               "@attribute colour {red, 'dark blue', green}\n"
                               "% a comment among the declarations\n"
                               "@attribute weight REAL\n";
  // Each row set comes twice, with the two label columns before or after the features; in the
  // sparse rows every attribute index moves by two between the variants.
  struct t_Rows {
    const char *name;
    std::string first, last;  // labels first, labels last
  } rows[] = {
    {"dense", "1,0,1.5,red,-2e-3\n0,1,0,'dark blue',7\n\n% comment\n1,1,3,green,0.0\n",
     "1.5,red,-2e-3,1,0\n0,'dark blue',7,0,1\n\n% comment\n3,green,0.0,1,1\n"},
    {"sparse", "{0 1,2 1.5,4 -2e-3}\n{1 1,3 'dark blue',4 7}\n{}\n",
     "{0 1.5,2 -2e-3,3 1}\n{1 'dark blue',2 7,4 1}\n{}\n"},
  };
  WriteWholeFile(directory + "/in.xml", small_xml);
  for (const t_Rows &r : rows) {
    for (bool first : {true, false}) {
      std::string declarations = first ? labels + features : features + labels;
      std::string data = "@data\n" + (first ? r.first : r.last);
      WriteWholeFile(directory + "/xml.arff", "% a set\n@relation 'small set'\n" +
                                                declarations + data);
      // "-C 2" marks the first two attributes as labels and "-C -2" the last two, matching where
      // the declarations put them.
      WriteWholeFile(directory + "/c.arff", std::string("% a set\n@relation 'small set: -C ") +
                                              (first ? "2" : "-2") + " -split 50'\n" +
                                              declarations + data);
      for (std::string form : {"", "-dense", "-sparse"}) {
        SCOPED_TRACE(std::string(r.name) + (first ? " labels first " : " labels last ") + form);
        t_CommandResult x = Convert(form, directory + "/xml.arff", directory + "/in.xml",
                                    directory + "/from_xml");
        ASSERT_EQ(x.status, 0) << x.output;
        // c.arff is converted with no XML file, so the labels come only from the count in the
        // relation name.
        t_CommandResult c = RunCommand(std::string(BUILD_ROOT "/arff2ml ") + form + " '" +
                                       directory + "/c.arff' '" + directory + "/from_c' 2>&1");
        ASSERT_EQ(c.status, 0) << c.output;
        std::string converted = ReadWholeFile(directory + "/from_xml");
        // Both conversions must show 3 rows, 3 inputs and 2 labels, and the -C output must equal
        // the XML output text for text.
        EXPECT_NE(converted.find("$ 3\n$ 3\n$ 2\n"), std::string::npos) << converted;
        EXPECT_EQ(ReadWholeFile(directory + "/from_c"), converted);
      }
    }
  }
  // -class makes it single-label whatever the relation name says.
  t_CommandResult c = RunCommand(std::string(BUILD_ROOT "/arff2ml -class colour '") + directory +
                                 "/c.arff' '" + directory + "/single' 2>&1");
  ASSERT_EQ(c.status, 0) << c.output;
  EXPECT_NE(ReadWholeFile(directory + "/single").find("$ 3\n$ 4\n$ 3\n"), std::string::npos);
  EXPECT_EQ(c.output.find("no label file"), std::string::npos) << c.output;
  // Without a label file and without -C the last attribute is taken for the
  // class, with a notice that says so; the labels with "-C" have none.
  WriteWholeFile(directory + "/two.arff", "@relation 'two labels'\n@attribute x numeric\n"
                                          "@attribute y numeric\n@attribute l1 {0,1}\n"
                                          "@attribute l2 {0,1}\n@data\n1,2,0,1\n3,4,1,0\n");
  // two.arff has four attributes and no -C, so l2 becomes the class (2 classes) and the other
  // three become inputs, which the notice spells out.
  c = RunCommand(std::string(BUILD_ROOT "/arff2ml '") + directory + "/two.arff' '" + directory +
                 "/guessed' 2>&1");
  ASSERT_EQ(c.status, 0) << c.output;
  EXPECT_EQ(c.output, "arff2ml: no label file given and no \"-C\" in the relation name: a "
                      "single-label set of 2 classes, the class attribute l2 (the last; -class "
                      "names another), and every other attribute an input (3)\n");
  // With a -C count in the relation name no notice is printed, so the captured output is empty.
  c = RunCommand(std::string(BUILD_ROOT "/arff2ml '") + directory + "/c.arff' '" + directory +
                 "/from_c' 2>&1");
  EXPECT_EQ(c.output, "");
}

// The benchmark ARFF files with their labels given as a count in the relation
// name (the last C attributes) convert into the benchmark files.
TEST_F(Arff2ml, BenchmarkSetsWithALabelCountConvertIntoTheToolkitFiles)
{
  struct t_Set {
    const char *name, *relation;
  } sets[] = {{"emotions", "@relation 'musicout: -C -6'"},
              {"medical", "@relation 'MEDC: -C -45'"}};
  for (const t_Set &set : sets) {
    std::string arff = arff_directory + "/" + set.name + "-train.arff";
    std::string expected = converted_directory + "/" + set.name + "/" + set.name + ".train";
    if (!FileExists(arff) || !FileExists(expected))
      GTEST_SKIP() << "benchmark data absent";
    std::string text = ReadWholeFile(arff);
    // The benchmark file's first line is swapped for a relation carrying -C; substr from the first
    // newline keeps that newline and everything after it.
    WriteWholeFile(directory + "/in.arff", set.relation + text.substr(text.find('\n')));
    t_CommandResult r = RunCommand(std::string(BUILD_ROOT "/arff2ml '") + directory +
                                   "/in.arff' '" + directory + "/out' 2>&1");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(ReadWholeFile(directory + "/out") == ReadWholeFile(expected)) << set.name;
  }
}

TEST_F(Arff2ml, FaultsOfTheLabelCountNameTheLine)
{
  const std::string declarations = "@attribute a {0,1}\n@attribute b numeric\n"
                                   "@attribute c numeric\n@data\n";
  struct t_Case {
    std::string arff;
    const char *message;
  } cases[] = {
    {"@relation 'r: -C'\n" + declarations,
     "expected a number of labels other than 0 after -C in the relation name, found \"\" "
     "(line 1)"},
    {"% comment\n@relation 'r: -C two'\n" + declarations,
     "expected a number of labels other than 0 after -C in the relation name, found \"two\" "
     "(line 2)"},
    {"@relation 'r: -C 0'\n" + declarations,
     "expected a number of labels other than 0 after -C in the relation name, found \"0\" "
     "(line 1)"},
    {"@relation 'r: -C 3'\n" + declarations,
     "expected fewer labels than the 3 attributes, found -C 3 (line 1)"},
    {"@relation 'r: -C -9'\n" + declarations,
     "expected fewer labels than the 3 attributes, found -C -9 (line 1)"},
    {"@relation 'r: -C 1'\n@attribute a {no,yes}\n@attribute b numeric\n@data\nno,1\n",
     "expected label attribute a to be numeric or nominal {0,1} (line 2)"},
    {"@relation 'r: -C 2'\n" + declarations + "1,0,5\n0,2,5\n",
     "label b is neither 0 nor 1: 2 (line 7)"},
    {"@relation 'r: -C -1'\n" + declarations + "1,0,1\n0,2\n",
     "row with 2 values for 3 attributes (line 7)"},
    {"@relation 'r: -C -1'\n@attribute a numeric\n\n@attribute a numeric\n@data\n",
     "attribute a declared twice (line 4)"},
  };
  for (const t_Case &c : cases) {
    SCOPED_TRACE(c.message);
    WriteWholeFile(directory + "/in.arff", c.arff);
    t_CommandResult r = RunCommand(std::string(BUILD_ROOT "/arff2ml '") + directory +
                                   "/in.arff' '" + directory + "/out' 2>&1");
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.output.find(std::string("File error: arff2ml: ") + c.message), std::string::npos)
      << r.output;
    // A failed conversion leaves no output file behind.
    EXPECT_FALSE(FileExists(directory + "/out"));
  }
}

// Without an XML file the set is single-label: the class attribute (the last
// one, or the one -class names) becomes one flag per class value.
TEST_F(Arff2ml, SingleLabelClassBecomesOneFlagPerValue)
{
  // Rows mix dense and sparse forms; absent sparse entries take 0, or the first nominal value for
  // nominal attributes.
  std::string arff = "@relation iris\n"
                     "@attribute length numeric\n"
                     "@attribute kind {setosa,versicolor,virginica}\n"
                     "@attribute width numeric\n"
                     "@attribute site {north,south}\n"
                     "@data\n"
                     "5.1,versicolor,0.2,south\n"
                     "{0 4.9,1 virginica}\n"
                     "{2 1.5}\n";
  auto convert = [&](const std::string &options) {
    WriteWholeFile(directory + "/in.arff", arff);
    t_CommandResult r = RunCommand(std::string(BUILD_ROOT "/arff2ml ") + options + " '" +
                                   directory + "/in.arff' '" + directory + "/out' 2>&1");
    EXPECT_EQ(r.status, 0) << r.output;
    return ReadWholeFile(directory + "/out");
  };
  // The last attribute is the class; absent from a sparse row, it takes its first value.
  EXPECT_EQ(convert(""), "[MULTILABEL, DENSE]\n$ 3\n$ 3\n$ 2\n"
                         "5.1 1 0.2 [ 0 1 ]\n4.9 2 0 [ 1 0 ]\n0 0 1.5 [ 1 0 ]\n");
  // With kind as the class, site stays an input (south is 1): three inputs and three class flags
  // per row.
  EXPECT_EQ(convert("-sparse -class kind"), "[MULTILABEL, SPARSE]\n$ 3\n$ 3\n$ 3\n"
                                            "1:5.1 2:0.2 3:1 [ 0 1 0 ]\n1:4.9 [ 0 0 1 ]\n"
                                            "2:1.5 [ 1 0 0 ]\n");
  struct {
    std::string options, arff;
    const char *message;
  } faults[] = {
    {"-class width", arff, "class attribute width is not nominal"},
    {"-class colour", arff, "class attribute not among the attributes: colour"},
    {"", "@relation r\n@attribute a numeric\n@attribute c {p,q}\n@data\n1,?\n",
     "missing value of attribute c (line 5)"},
  };
  for (auto &f : faults) {
    WriteWholeFile(directory + "/in.arff", f.arff);
    t_CommandResult r = RunCommand(std::string(BUILD_ROOT "/arff2ml ") + f.options + " '" +
                                   directory + "/in.arff' '" + directory + "/out' 2>&1");
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.output.find(std::string("File error: arff2ml: ") + f.message), std::string::npos)
      << r.output;
  }
  // -class is refused once an XML file gives the labels, since it names the class of a
  // single-label set only.
  WriteWholeFile(directory + "/in.xml", small_xml);
  t_CommandResult r = Convert("-class kind", directory + "/in.arff", directory + "/in.xml",
                              directory + "/out");
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.output.find("-class names the class of a single-label set"), std::string::npos);
}

}  // namespace
