#include <gtest/gtest.h>

#include <string>

#include "dataset_util.h"
#include "test_util.h"

namespace {

const std::string arff_directory = PROJECT_ROOT "/../shared/data/arff";
const std::string converted_directory = PROJECT_ROOT "/../shared/data";

class Arff2ml : public ::testing::Test {
protected:
  std::string directory;
  void SetUp() override { directory = MakeTempDirectory(); }
  void TearDown() override { RunCommand("rm -rf '" + directory + "'"); }
  t_CommandResult Convert(const std::string &options, const std::string &arff,
                          const std::string &xml, const std::string &output)
  {
    return RunCommand(std::string(BUILD_ROOT "/arff2ml ") + options + " '" + arff + "' '" + xml +
                      "' '" + output + "' 2>&1");
  }
  // Converts ARFF and XML texts and returns the output text.
  std::string ConvertText(const std::string &options, const std::string &arff,
                          const std::string &xml)
  {
    WriteWholeFile(directory + "/in.arff", arff);
    WriteWholeFile(directory + "/in.xml", xml);
    t_CommandResult r = Convert(options, directory + "/in.arff", directory + "/in.xml",
                                directory + "/out");
    EXPECT_EQ(r.status, 0) << r.output;
    return ReadWholeFile(directory + "/out");
  }
};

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
      if (!FileExists(arff) || !FileExists(expected))
        GTEST_SKIP() << "benchmark data absent";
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

const char *const small_xml =
  "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
  "<labels xmlns=\"http://mulan.sourceforge.net/labels\">\n"
  "<label name=\"rock &amp; roll\"><label name='jazz'></label></label>\n"
  "</labels>\n";

// Labels may stand anywhere among the attributes; nominal features become the
// position of their value; quoted names and values are unquoted.
TEST_F(Arff2ml, DenseRowsWithNominalFeaturesAndLabelsInTheMiddle)
{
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
  EXPECT_EQ(ConvertText("", arff, small_xml),
            "[MULTILABEL, DENSE]\n$ 3\n$ 3\n$ 2\n"
            "1.5 0 -2e-3 [ 1 0 ]\n0 1 7 [ 0 1 ]\n3 2 0.0 [ 1 1 ]\n");
  EXPECT_EQ(ConvertText("-sparse", arff, small_xml),
            "[MULTILABEL, SPARSE]\n$ 3\n$ 3\n$ 2\n"
            "1:1.5 3:-2e-3 [ 1 0 ]\n2:1 3:7 [ 0 1 ]\n1:3 2:2 [ 1 1 ]\n");
}

// In sparse rows an absent attribute holds 0, or its first nominal value.
TEST_F(Arff2ml, SparseRowsFillAbsentAttributes)
{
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
  };
  for (const t_Case &c : cases) {
    SCOPED_TRACE(c.message);
    WriteWholeFile(directory + "/in.arff", c.arff);
    WriteWholeFile(directory + "/in.xml", small_xml);
    t_CommandResult r = Convert("", directory + "/in.arff", directory + "/in.xml",
                                directory + "/out");
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.output.find(std::string("File error: arff2ml: ") + c.message), std::string::npos)
        << r.output;
  }
  t_CommandResult usage = Convert("-csv", "a", "b", "c");
  EXPECT_EQ(usage.status, 1);
}

// Without an XML file the set is single-label: the class attribute (the last
// one, or the one -class names) becomes one flag per class value.
TEST_F(Arff2ml, SingleLabelClassBecomesOneFlagPerValue)
{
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
  WriteWholeFile(directory + "/in.xml", small_xml);
  t_CommandResult r = Convert("-class kind", directory + "/in.arff", directory + "/in.xml",
                              directory + "/out");
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.output.find("-class names the class of a single-label set"), std::string::npos);
}

}  // namespace
