#include <gtest/gtest.h>

#include <string>

#include "test_util.h"

#ifndef PYTHON_PRELOAD
#define PYTHON_PRELOAD ""
#endif

namespace {

// The build installed under a fresh prefix, used from another folder with a
// PATH that holds nothing of the toolkit.
class Installed : public ::testing::Test {
protected:
  std::string prefix, work;
  void SetUp() override
  {
    prefix = MakeTempDirectory();
    work = MakeTempDirectory();
    t_CommandResult r =
      RunCommand(CMAKE_COMMAND_PATH " --install '" BUILD_ROOT "' --prefix '" + prefix + "' 2>&1");
    ASSERT_EQ(r.status, 0) << r.output;
  }
  void TearDown() override { RunCommand("rm -rf '" + prefix + "' '" + work + "'"); }
  t_CommandResult Run(const std::string &command)
  {
    return RunCommand("cd '" + work + "' && PATH=/usr/bin:/bin " + command + " 2>&1");
  }
};

// Every installed program runs from the prefix; mlsel runs the example of the
// installed examples, sltest the six external learner programs installed
// beside it.
TEST_F(Installed, ProgramsRunFromAnyFolder)
{
  std::string programs = RunCommand("ls '" + prefix + "/bin'").output;
  for (const char *name : {"mlsel", "sltest", "kcv_run", "arff2ml", "libsvm2ml", "ml2libsvm",
                           "mlsplit", "mlgen", "make_template", "mlsel-collect", "featmargin_run",
                           "strata_farm_run", "dorvant", "democ_run"})
    EXPECT_NE(programs.find(std::string(name) + "\n"), std::string::npos) << name;
  for (const std::string &name : SplitLines(programs)) {
    t_CommandResult r = Run("'" + prefix + "/bin/" + name + "' --version");
    EXPECT_EQ(r.status, 0) << name;
    EXPECT_EQ(r.output.rfind(name + " (mlsel toolkit) ", 0), 0u) << r.output;
  }
  t_CommandResult help = Run("'" + prefix + "/bin/mlsel' --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.output.rfind("Usage: mlsel <dataset> <parameter file> <output file>\n", 0), 0u);

  std::string examples = prefix + "/share/mlsel/examples";
  t_CommandResult r = Run("HOME='" + examples + "' ASAN_OPTIONS=detect_leaks=0 '" + prefix +
                          "/bin/mlsel' example '" + examples + "/example.params' example.out");
  ASSERT_EQ(r.status, 0) << r.output;
  EXPECT_NE(ReadWholeFile(work + "/example.out").find("@ML-kNN Hamming Loss (-): "),
            std::string::npos);

  r = Run("mkdir -p data/set && '" + prefix + "/bin/mlgen' -single 3 40 30 4 3 data/set/set");
  ASSERT_EQ(r.status, 0) << r.output;
  WriteWholeFile(work + "/params",
                 "#########multi-label\nData directory: \"data\"\nSeed: 1\n"
                 "Evaluate with Random Forest: true\nEvaluate with XGBoost: true\n"
                 "Evaluate with Naive Bayes: true\nEvaluate with Deep Learning: true\n"
                 "Evaluate with Decision Tree: true\nEvaluate with PLS-DA: true\n"
                 "Random forest trees: 10\n");
  r = Run("HOME='" + work + "' '" + prefix + "/bin/sltest' set params out");
  ASSERT_EQ(r.status, 0) << r.output;
  std::string out = ReadWholeFile(work + "/out");
  for (const char *title : {"Random Forest", "XGBoost", "Naïve Bayes", "Deep Learning",
                            "Decision Tree", "PLS-DA"})
    EXPECT_NE(out.find(std::string("@") + title + " Accuracy: "), std::string::npos) << title;
  EXPECT_NE(out.find("\n@Ok\n"), std::string::npos);
}

// The libraries with the headers of the linkable modules: every module header
// compiles on its own against the prefix, and a program calling the kcv
// module links with the installed libraries alone.
TEST_F(Installed, ModuleHeadersAndLibraries)
{
  std::string include = prefix + "/include/mlsel";
  std::string compile = CXX_COMPILER " -std=c++17 -fopenmp -DKCV_MODULE " TEST_SANITIZE_FLAGS
                        " -I'" + include + "' ";
  std::string headers = RunCommand("cd '" + include + "' && find modules -name '*.h' | sort").output;
  ASSERT_NE(headers.find("modules/kcv/k_ensemble_cv.h\n"), std::string::npos) << headers;
  for (const std::string &header : SplitLines(headers)) {
    WriteWholeFile(work + "/header.cpp", "#include \"" + header + "\"\n");
    t_CommandResult r = Run(compile + "-fsyntax-only header.cpp");
    EXPECT_EQ(r.status, 0) << header << "\n" << r.output;
  }
  std::string lib = RunCommand("dirname \"$(ls '" + prefix + "'/lib*/libkcv_module.a)\"").output;
  t_CommandResult r = Run(compile + "'" PROJECT_ROOT "/tests/programs/uses_kcv_module.cpp' -o "
                          "uses_kcv -L'" + lib.substr(0, lib.size() - 1) +
                          "' -lkcv_module -ltoolkit_core -lgsl -lgslcblas -lsvm -lm && ./uses_kcv");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output, "@Best CV k: 1\nk 1\n");
}

#ifdef TOOLKIT_PYTHON_PACKAGE
// The Python package lies below the prefix where Debian's interpreter looks
// for packages installed under /usr/local, and works from there.
TEST_F(Installed, PythonPackageBelowThePrefix)
{
  std::string found = RunCommand("cd '" + prefix + "' && find . -path '*/mlsel/__init__.py'").output;
  ASSERT_EQ(found.rfind("./", 0), 0u) << found;
  std::string folder = found.substr(2, found.find("/mlsel/__init__.py") - 2);
  t_CommandResult path = RunCommand("/usr/bin/python3 -c 'import sys; print(sys.path)'");
  EXPECT_NE(path.output.find("'/usr/local/" + folder + "'"), std::string::npos)
      << folder << " " << path.output;
  t_CommandResult r = Run(std::string(PYTHON_PRELOAD) + " PYTHONPATH='" + prefix + "/" + folder +
                          "' /usr/bin/python3 -c 'import numpy as np, mlsel; "
                          "x = np.array([[0.0], [0.1], [1.0], [1.1]]); "
                          "y = np.array([[1, 0], [1, 0], [0, 1], [0, 1]]); "
                          "print(mlsel.__file__); print(mlsel.MLkNN(k=1).fit(x, y).predict(x).tolist())'");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output, prefix + "/" + folder + "/mlsel/__init__.py\n" +
                        "[[1, 0], [1, 0], [0, 1], [0, 1]]\n");
}

// README's install on Debian 12, whose Python refuses pip installs outside a
// virtual environment: a virtual environment that sees Debian's packages, and
// pip without its index (nothing is downloaded). The package files are copied
// to a temporary folder, and this build's folder is reused for the extension.
TEST(PythonInstall, VirtualEnvironmentOfTheReadme)
{
  std::string folder = MakeTempDirectory();
  t_CommandResult r = RunCommand(
    "cd '" + folder + "' && mkdir -p source/python && cp '" PROJECT_ROOT "/pyproject.toml' '"
    PROJECT_ROOT "/setup.py' source/ && cp -r '" PROJECT_ROOT "/python/mlsel' source/python/ && "
    "/usr/bin/python3 -m venv --system-site-packages env 2>&1 && cd source && "
    "MLSEL_CMAKE_BUILD='" BUILD_ROOT "' ../env/bin/pip install -q --no-build-isolation "
    "--no-index . 2>&1");
  ASSERT_EQ(r.status, 0) << r.output;
  r = RunCommand("cd / && " + std::string(PYTHON_PRELOAD) + " '" + folder +
                 "/env/bin/python' -c 'import numpy as np, mlsel; "
                 "x = np.array([[0.0], [0.1], [1.0], [1.1]]); "
                 "y = np.array([[1, 0], [1, 0], [0, 1], [0, 1]]); "
                 "print(mlsel.__file__.startswith(\"" + folder + "/env/\")); "
                 "print(mlsel.MLkNN(k=1).fit(x, y).predict(x).tolist())' 2>&1");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(r.output, "True\n[[1, 0], [1, 0], [0, 1], [0, 1]]\n");
  RunCommand("rm -rf '" + folder + "'");
}
#endif

}  // namespace
