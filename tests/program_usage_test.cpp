/*
 * Runs each command-line program of the toolkit as a shell command and checks its answers to
 * --help, -h, --version and one refused argument list. DeclaredVersion pulls the version string
 * out of pyproject.toml, and each t_ProgramCase row gives a program's path, the start of its usage
 * text, the README section its help names, and a wrong call with the fault line it must print. All
 * calls run inside one fresh temporary directory, which must still be empty at the end, so no
 * program may create a file while answering these calls.
 */
#include <gtest/gtest.h>

#include <string>

#include "test_util.h"

namespace {

// The version as the Python package declares it, read here without the build.
std::string DeclaredVersion()
{
  std::string text = ReadWholeFile(PROJECT_ROOT "/pyproject.toml");
  // The leading newline means only a key that starts a line matches, so a longer key merely ending
  // in version is not taken.
  size_t at = text.find("\nversion = \"");
  // A missing key gives an empty string, which the test rejects before any program is run.
  if (at == std::string::npos)
    return "";
  // 12 is the length of the searched text, newline through opening quote, so at now points at the
  // first character of the version; the substring then runs up to the next quote.
  at += 12;
  return text.substr(at, text.find('"', at) - at);
}

// One row per program; name is also the first word that --version must print.
struct t_ProgramCase {
  std::string path;
  const char *name;
  const char *usage;       // how its usage begins
  const char *section;     // the README section its help points to
  const char *wrong_call;  // arguments it refuses
  const char *fault;       // and the line naming why
};

// Every program answers --help (also -h, whatever follows) with its usage and
// a README section that exists, --version with the package's version, and a
// wrong call with its usage, a line naming the fault and exit status 2,
// before it touches any file.
TEST(ProgramUsage, HelpVersionAndWrongCalls)
{
  std::string readme = ReadWholeFile(PROJECT_ROOT "/README.md");
  std::string version = DeclaredVersion();
  ASSERT_FALSE(version.empty());
  // Programs without a path macro of their own are found by name under the build directory.
  const std::string build = BUILD_ROOT;
  const t_ProgramCase programs[] = {
    {MLSEL_BINARY, "mlsel", "Usage: mlsel <dataset>", "Running an experiment", "set params",
     "\nUnspecified error: mlsel: 3 arguments expected, 2 given\n"},
    {SLTEST_BINARY, "sltest", "Usage: sltest <dataset>", "Single-label learners", "set",
     "\nUnspecified error: sltest: 3 arguments expected, 1 given\n"},
    {KCV_RUN_BINARY, "kcv_run", "Usage: kcv_run <dataset>",
     "Choosing k by cross-validation: kcv_run and kcv_module", "set params out more",
     "\nUnspecified error: kcv_run: 3 arguments expected, 4 given\n"},
    {build + "/arff2ml", "arff2ml", "Usage: arff2ml [-dense | -sparse]", "Data", "in.arff",
     "\nUnspecified error: arff2ml: 2 or 3 files expected, 1 given\n"},
    {build + "/libsvm2ml", "libsvm2ml", "Usage: libsvm2ml [-dense | -sparse]", "Data",
     "-dense a b c", "\nUnspecified error: libsvm2ml: pairs of input and output files expected, 3 files given"},
    {build + "/ml2libsvm", "ml2libsvm", "Usage: ml2libsvm [-first-label B]", "Data", "a",
     "\nUnspecified error: ml2libsvm: 2 files expected, 1 given\n"},
    {build + "/mlgen", "mlgen", "Usage: mlgen [-single] <seed>", "Data", "-single 1 2 3 4 5",
     "\nUnspecified error: mlgen: 6 arguments expected after -single, 5 given\n"},
    {build + "/mlsplit", "mlsplit", "Usage: mlsplit [-random]", "Data", "-folds 3 set",
     "\nUnspecified error: mlsplit: a data file and a NAME expected\n"},
    {build + "/make_template", "make_template", "Usage: make_template", "Parameter files", "a b",
     "\nUnspecified error: make_template: at most 1 argument expected, 2 given\n"},
    {FEATMARGIN_RUN_BINARY, "featmargin_run", "Usage: featmargin_run <dataset>",
     "Margin-based feature selection: featmargin_run and featmargin", "set params",
     "\nUnspecified error: featmargin_run: 3 arguments expected, 2 given\n"},
    {build + "/strata_farm_run", "strata_farm_run", "Usage: strata_farm_run <dataset>",
     "Selection on strata across processes and machines: strata_farm_run", "set",
     "\nUnspecified error: strata_farm_run: 3 arguments expected, 1 given\n"},
    {build + "/democ_run", "democ_run", "Usage: democ_run inst|feat|joint <dataset>",
     "Democratic selection: democ_run", "inst set",
     "\nUnspecified error: democ_run: 4 arguments expected, 2 given\n"},
    {build + "/dorvant", "dorvant", "Usage: dorvant <parameter file>",
     "Selection on strata across processes and machines: strata_farm_run", "p none .",
     "\nUnspecified error: dorvant: 4 arguments expected, 3 given\n"},
    {build + "/mlsel-collect", "mlsel-collect", "usage: mlsel-collect", "From runs to a table",
     "--csv t.csv", "mlsel-collect: error: the following arguments are required: FILE\n"},
  };
  std::string dir = MakeTempDirectory();
  for (const t_ProgramCase &c : programs) {
    SCOPED_TRACE(c.name);
    // Every call starts in the same empty directory, so any file a program creates shows up in the
    // final listing.
    std::string run = "cd '" + dir + "' && " + c.path + " ";
    t_CommandResult help = RunCommand(run + "--help 2>&1");
    EXPECT_EQ(help.status, 0);
    // rfind from position 0 returns 0 only when the help text begins with the usage line.
    EXPECT_EQ(help.output.rfind(c.usage, 0), 0u) << help.output;
    EXPECT_NE(help.output.find(std::string("section \"") + c.section + "\""), std::string::npos)
        << help.output;
    // The section must exist as a whole second-level heading line in the README, matched between
    // newlines.
    EXPECT_NE(readme.find(std::string("\n## ") + c.section + "\n"), std::string::npos);
    EXPECT_EQ(RunCommand(run + "-h 2>&1").output, help.output);
    EXPECT_EQ(RunCommand(run + "--help in out 2>&1").output, help.output);

    t_CommandResult shown = RunCommand(run + "--version 2>&1");
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.output, std::string(c.name) + " (mlsel toolkit) " + version + "\n");

    // A refused call must exit with status 2; unlike help, its usage may appear anywhere in the
    // output, next to the fault line.
    t_CommandResult wrong = RunCommand(run + c.wrong_call + " 2>&1");
    EXPECT_EQ(wrong.status, 2) << wrong.output;
    EXPECT_NE(wrong.output.find(c.usage), std::string::npos) << wrong.output;
    EXPECT_NE(wrong.output.find(c.fault), std::string::npos) << wrong.output;
  }
  // Nothing was written by any of the calls.
  EXPECT_EQ(RunCommand("ls -A '" + dir + "'").output, "");
  RunCommand("rm -rf '" + dir + "'");
}

}  // namespace
