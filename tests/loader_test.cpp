/*
 * Tests the parameter-file readers one at a time and the whole-file loader. ReaderTest writes each
 * file's text to a temporary file and collects the echo lines in a memory stream, so each reader's
 * result, echo and warnings can be checked; the texts begin with a placeholder first line. Warning
 * tests install a recording handler with SetWarningHandler and restore the previous handler at the
 * end. LoadingRunTest writes real files in a temporary directory for LoadGlobalParameters,
 * covering the identifier check on the first line, the framing of the echo and the closest-key
 * hint for unknown lines. Fatal cases run as death tests with stdout sent to stderr, so the
 * message can be matched.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <vector>
#include <cstdio>
#include <string>

#include "core/errors.h"
#include "core/param_loader.h"
#include "core/unmatched_keys.h"
#include "test_util.h"

// A parameter file in memory, and the echo the readers write.
class ReaderTest : public ::testing::Test {
protected:
  // The open parameter file, replaced on each Use; the echo stream owns echo_text and echo_size
  // until it is closed.
  FILE *file = nullptr;
  char *echo_text = nullptr;
  size_t echo_size = 0;
  FILE *echo = nullptr;

  // Closes any earlier file so several texts can be tried in one test, then writes the new text
  // and flushes it so the reader finds it in the file.
  void Use(const std::string &text)
  {
    if (file != nullptr)
      fclose(file);
    file = tmpfile();
    fwrite(text.data(), 1, text.size(), file);
    fflush(file);
  }
  // open_memstream keeps echo_text and echo_size current only after a flush or close, which is why
  // Echo flushes first.
  void SetUp() override { echo = open_memstream(&echo_text, &echo_size); }
  void TearDown() override
  {
    if (file != nullptr)
      fclose(file);
    // The stream is closed before its buffer is freed, since the stream owns the buffer until
    // then.
    fclose(echo);
    free(echo_text);
  }
  std::string Echo()
  {
    fflush(echo);
    return std::string(echo_text, echo_size);
  }
};

TEST_F(ReaderTest, IntegerKeysNeedTheColonRightAfterTheKey)
{
  struct { const char *file; int expected; const char *echo; } cases[] = {
    {"x\nseed: 7\n", 7, "Seed = 7\n"},                       // key case does not matter
    {"x\nSeed : 7\n", 0, "Seed = 0 (*)\n"},                  // blank before the colon
    {"x\nSeed: 1\nSeed: 2\n", 1, "Seed = 1\n"},              // the first line wins
    {"x\nSeed:   -12abc\n", -12, "Seed = -12\n"},
    {"x\nSeed: abc\n", 0, "Seed = 0\n"},                     // not a number gives 0
    {"x\nSeed:\n", 0, "Seed = 0\n"},                         // line ends at the colon
    {"x\nSeed: 7\r\n", 7, "Seed = 7\n"},                     // CRLF
    {"x\nSeed: 99999999999\n", INT_MAX, "Seed = 2147483647\n"},  // overflow is clamped
    {"x\nSeed: -99999999999\n", INT_MIN, "Seed = -2147483648\n"},
    {"x\nSeeds: 4\nSeed: 3", 3, "Seed = 3\n"},               // last line without newline
  };
  // All cases write to one echo stream, so the expected echo is the concatenation of every case's
  // line, in order.
  for (auto &c : cases) {
    Use(c.file);
    EXPECT_EQ(LoadInteger(file, "Seed", 0, echo), c.expected) << c.file;
  }
  std::string all;
  for (auto &c : cases)
    all += c.echo;
  EXPECT_EQ(Echo(), all);
}

// "Typify:True", with no blank, is taken as true as well: the plain
// misreading of a missing blank.
TEST_F(ReaderTest, BooleanLooksAtTheSecondCharacterAfterTheColon)
{
  struct { const char *file; bool expected; } cases[] = {
    {"x\nTypify: True\n", true}, {"x\nTypify: t\n", true}, {"x\nTypify:True\n", true},
    {"x\nTypify:false\n", false}, {"x\nTypify:T\n", false},
    {"x\nTypify:  true\n", false}, {"x\nTypify: yes\n", false}, {"x\nTypify: false\n", false},
    {"x\nTypify:\n", false}, {"x\nTypify: \n", false}, {"x\nTypify: True\r\n", true},
  };
  for (auto &c : cases) {
    Use(c.file);
    // The default passed here is true, so the false results show that a present but unreadable
    // value is read as false, not as the default.
    EXPECT_EQ(LoadBoolean(file, "Typify", true, echo), c.expected) << c.file;
  }
  Use("x\n");
  EXPECT_TRUE(LoadBoolean(file, "Typify", true, echo));
  std::string text = Echo();
  // Only the first echo line is pinned exactly: its 14 characters plus the key that opens the next
  // line make the 21 compared. The default-marked line for the absent key is then found anywhere.
  EXPECT_EQ(text.substr(0, 21), "Typify = true\nTypify ");
  EXPECT_NE(text.find("Typify = true (*)\n"), std::string::npos);
}

TEST_F(ReaderTest, RealsEchoWithSixDecimals)
{
  Use("x\nML-kNN s: 0.25\n");
  EXPECT_EQ(LoadReal(file, "ML-kNN s", 1, echo), 0.25);
  Use("x\nML-kNN s: 1e-3 \r\n");
  // A trailing blank and a CRLF ending are both accepted around the number.
  EXPECT_EQ(LoadReal(file, "ML-kNN s", 1, echo), 0.001);
  Use("x\n");
  EXPECT_EQ(LoadReal(file, "ML-kNN s", 1, echo), 1);
  // Reals are echoed with six decimals, and only the absent key, which falls back to the default,
  // carries " (*)".
  EXPECT_EQ(Echo(), "ML-kNN s = 0.250000\nML-kNN s = 0.001000\nML-kNN s = 1.000000 (*)\n");
}

TEST_F(ReaderTest, EnumerationsMatchNamesIgnoringCase)
{
  const char *names[] = {"ML-kNN", "BR", "CC"};
  Use("x\nMulti-Label method: cc\n");
  EXPECT_EQ(LoadEnumerate(file, "Multi-Label method", names, 3, 0, echo), 2);
  Use("x\nMulti-Label method:    br   \r\n");
  EXPECT_EQ(LoadEnumerate(file, "Multi-Label method", names, 3, 0, echo), 1);
  Use("x\nMulti-Label method: Nonsense\n");
  // An unknown name gives the default, here 1 (BR). The echo shows it without " (*)", just as for
  // the empty value that gives ML-kNN; the marker appears only for the absent key.
  EXPECT_EQ(LoadEnumerate(file, "Multi-Label method", names, 3, 1, echo), 1);
  Use("x\nMulti-Label method:\n");
  EXPECT_EQ(LoadEnumerate(file, "Multi-Label method", names, 3, 0, echo), 0);
  Use("x\n");
  EXPECT_EQ(LoadEnumerate(file, "Multi-Label method", names, 3, 2, echo), 2);
  EXPECT_EQ(Echo(), "Multi-Label method = CC\nMulti-Label method = BR\n"
                    "Multi-Label method = BR\nMulti-Label method = ML-kNN\n"
                    "Multi-Label method = CC (*)\n");
}

TEST_F(ReaderTest, StringsAreTheTextBetweenTwoQuotes)
{
  char value[4096];
  // The value is the text between the first pair of double quotes; anything after the closing
  // quote is ignored.
  Use("x\nData directory: \"data/sets\" trailing\n");
  LoadString(file, "Data directory", "D", value, sizeof value, echo);
  EXPECT_STREQ(value, "data/sets");
  Use("x\nData directory: data/sets\n");  // no quote at all
  LoadString(file, "Data directory", "D", value, sizeof value, echo);
  EXPECT_STREQ(value, "D");
  Use("x\nData directory: \"unterminated\n");
  LoadString(file, "Data directory", "D", value, sizeof value, echo);
  EXPECT_STREQ(value, "D");
  // Unlike the enumeration, a string without a valid quoted value is echoed with the default and "
  // (*)".
  EXPECT_EQ(Echo(), "Data directory = \"data/sets\"\nData directory = \"D\" (*)\n"
                    "Data directory = \"D\" (*)\n");
}

// Every setting that cannot be read as written gives exactly one warning
// line naming the key, the text found and the value used (and, for an
// enumeration, the names accepted); readable settings and absent keys none.
TEST_F(ReaderTest, SettingsReadOtherwiseThanWrittenWarnOnce)
{
  // The handler lambda captures nothing, so the warnings go to a static vector it can reach; it is
  // cleared first because it outlives each run.
  static std::vector<std::string> warnings;
  warnings.clear();
  t_WarningHandler previous = SetWarningHandler([](const char *text) { warnings.push_back(text); });
  const char *names[] = {"ML-kNN", "BR", "CC"};
  char value[64];
  struct { const char *file; std::function<void()> read; const char *warning; } cases[] = {
    {"x\nSeed: 10abc\n", [&] { LoadInteger(file, "Seed", 0, echo); },
     "parameter \"Seed\": \"10abc\" read as 10 (text after the number ignored)"},
    {"x\nSeed: abc\n", [&] { LoadInteger(file, "Seed", 0, echo); },
     "parameter \"Seed\": \"abc\" read as 0 (not a number)"},
    {"x\nSeed: 99999999999\n", [&] { LoadInteger(file, "Seed", 0, echo); },
     "parameter \"Seed\": \"99999999999\" read as 2147483647 (out of range)"},
    {"x\nSeed: -7 \r\n", [&] { LoadInteger(file, "Seed", 0, echo); }, ""},
    {"x\nTypify: yes\n", [&] { LoadBoolean(file, "Typify", true, echo); },
     "parameter \"Typify\": \"yes\" read as false (not true or false)"},
    {"x\nTypify: 1\n", [&] { LoadBoolean(file, "Typify", true, echo); },
     "parameter \"Typify\": \"1\" read as false (not true or false)"},
    {"x\nTypify:  true\n", [&] { LoadBoolean(file, "Typify", true, echo); },
     "parameter \"Typify\": \"true\" read as false (one blank, not more, must follow the colon)"},
    {"x\nTypify:T\n", [&] { LoadBoolean(file, "Typify", true, echo); },
     "parameter \"Typify\": \"T\" read as false (a blank must follow the colon)"},
    {"x\nTypify:true\n", [&] { LoadBoolean(file, "Typify", false, echo); }, ""},
    {"x\nTypify: False\n", [&] { LoadBoolean(file, "Typify", true, echo); }, ""},
    {"x\nML-kNN s: 0.5x\n", [&] { LoadReal(file, "ML-kNN s", 1, echo); },
     "parameter \"ML-kNN s\": \"0.5x\" read as 0.5 (text after the number ignored)"},
    {"x\nML-kNN s: -\n", [&] { LoadReal(file, "ML-kNN s", 1, echo); },
     "parameter \"ML-kNN s\": \"-\" read as 0 (not a number)"},
    {"x\nMulti-Label method: Nonsense\n",
     [&] { LoadEnumerate(file, "Multi-Label method", names, 3, 1, echo); },
     "parameter \"Multi-Label method\": \"Nonsense\" read as BR, the default; "
     "names accepted: ML-kNN, BR, CC"},
    {"x\nMulti-Label method:CC\n",
     [&] { LoadEnumerate(file, "Multi-Label method", names, 3, 0, echo); },
     "parameter \"Multi-Label method\": \"CC\" read as ML-kNN, the default (a blank must follow "
     "the colon); names accepted: ML-kNN, BR, CC"},
    {"x\nData directory: data/sets\n",
     [&] { LoadString(file, "Data directory", "D", value, sizeof value, echo); },
     "parameter \"Data directory\": \"data/sets\" read as \"D\", the default (the value must "
     "stand between double quotes)"},
    {"x\nOther: 1\n", [&] { LoadInteger(file, "Seed", 0, echo); }, ""},
  };
  for (auto &c : cases) {
    Use(c.file);
    warnings.clear();
    c.read();
    std::vector<std::string> expected;
    // An empty warning text in a case means no warning at all is expected.
    if (c.warning[0] != '\0')
      expected.push_back(c.warning);
    EXPECT_EQ(warnings, expected) << c.file;
  }
  // A huge token is quoted cut, in one short line.
  Use("x\nSeed: 1" + std::string(100000, 'x') + "\n");
  warnings.clear();
  EXPECT_EQ(LoadInteger(file, "Seed", 0, echo), 1);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_LT(warnings[0].size(), 200u);
  EXPECT_NE(warnings[0].find("\"1xxxxxxxxx"), std::string::npos);
  EXPECT_NE(warnings[0].find("\"... read as 1"), std::string::npos);
  SetWarningHandler(previous);
}

// The project's own parameter files are read as written: no warning.
TEST(ParameterFiles, ExamplesLoadWithoutWarnings)
{
  static std::vector<std::string> warnings;
  // Each example file under PROJECT_ROOT/examples is loaded into a zeroed t_Parameters, with a
  // temporary file taking the echo.
  t_WarningHandler previous = SetWarningHandler([](const char *text) { warnings.push_back(text); });
  for (const char *name : {"template", "example", "mlknn", "chc", "single"}) {
    warnings.clear();
    t_Parameters p = {};
    p.out_file = tmpfile();
    LoadGlobalParameters(&p, (std::string(PROJECT_ROOT "/examples/") + name + ".params").c_str(),
                         "multi-label");
    fclose(p.out_file);
    // The streamed message is evaluated only when the check fails, and then warnings is non-empty,
    // so warnings[0] exists.
    EXPECT_TRUE(warnings.empty()) << name << ": " << warnings[0];
  }
  SetWarningHandler(previous);
}

// Lines are read whole: a long line is one line, and its tail is never read
// as a setting of its own.
TEST_F(ReaderTest, LongLinesAreReadWhole)
{
  // The 150 blanks make the Note line long. "Seed: 9" at its end must not be read as a setting, so
  // the later "Seed: 4" line gives 4.
  std::string padding(150, ' ');
  Use("x\nNote: " + padding + "Seed: 9\nSeed: 4\n");
  EXPECT_EQ(LoadInteger(file, "Seed", 0, echo), 4);
  char value[4096];
  // A 300-character path fits the 4096-byte buffer and must come back whole.
  std::string long_path(300, 'p');
  Use("x\nData directory: \"" + long_path + "\"\n");
  LoadString(file, "Data directory", "D", value, sizeof value, echo);
  EXPECT_EQ(std::string(value), long_path);
}

TEST_F(ReaderTest, StringLongerThanItsSettingIsRefused)
{
  // The buffer holds at most 15 characters plus the terminator, so the 40-character value must end
  // the run with code 6.
  char value[16];
  Use("x\nData directory: \"" + std::string(40, 'q') + "\"\n");
  // stdout is flushed before being duplicated onto stderr, so the death test's stderr match sees
  // the message and no earlier buffered output.
  EXPECT_EXIT({ fflush(stdout); dup2(2, 1); LoadString(file, "Data directory", "D", value, sizeof value, echo); },
              ::testing::ExitedWithCode(6), "longer than 15 characters");
}

class LoadingRunTest : public ::testing::Test {
protected:
  std::string dir;
  void SetUp() override { dir = MakeTempDirectory(); }
  // Each test gets its own temporary directory, removed afterwards whatever files it held.
  void TearDown() override { RunCommand("rm -rf '" + dir + "'"); }
};

TEST_F(LoadingRunTest, FirstLineMustCarryTheIdentifierAtColumnTen)
{
  // The identifier must start after exactly nine characters. "123456789" and "Program: " are both
  // nine long; eight characters, no prefix, a cut identifier and an empty file are refused.
  struct { const char *first; bool accepted; } cases[] = {
    {"123456789multi-label\n", true},
    {"Program: multi-label parameters\n", true},
    {"multi-label\n", false},
    {"12345678multi-label\n", false},
    {"short\n", false},
    {"123456789multi-lab\n", false},
    {"", false},
  };
  for (auto &c : cases) {
    std::string path = dir + "/params";
    // "Seed: 3" follows the first line so an accepted file can be shown to be read through.
    WriteWholeFile(path, std::string(c.first) + "Seed: 3\n");
    t_Parameters p = {};
    p.out_file = tmpfile();
    if (c.accepted) {
      LoadGlobalParameters(&p, path.c_str(), "multi-label");
      EXPECT_EQ(p.seed, 3) << c.first;
    } else {
      EXPECT_EXIT({ fflush(stdout); dup2(2, 1); LoadGlobalParameters(&p, path.c_str(), "multi-label"); },
                  ::testing::ExitedWithCode(6),
                  "^Invalid arguments: Parameters not for this program: .*/[^/]*:1\n$") << c.first;
    }
    fclose(p.out_file);
  }
  t_Parameters p = {};
  p.out_file = tmpfile();
  std::string missing = dir + "/absent";
  EXPECT_EXIT({ fflush(stdout); dup2(2, 1); LoadGlobalParameters(&p, missing.c_str(), "multi-label"); },
              ::testing::ExitedWithCode(6), "^Invalid arguments: Cannot open parm file: .*/absent\n$");
  fclose(p.out_file);
}

TEST_F(LoadingRunTest, EchoIsFramedBySeparatorLines)
{
  std::string path = dir + "/params";
  WriteWholeFile(path, "#########multi-label\nSeed: 3\n");
  std::string out_path = dir + "/out";
  t_Parameters p = {};
  p.out_file = fopen(out_path.c_str(), "w");
  LoadGlobalParameters(&p, path.c_str(), "multi-label");
  fclose(p.out_file);
  std::string out = ReadWholeFile(out_path);
  std::string rule;
  // The rule is 27 copies of one three-byte UTF-8 character.
  for (int i = 0; i < 27; i++)
    rule += "\xe2\x94\x80";
  // rfind with position 0 returns 0 only if the output starts with the heading and a rule line.
  EXPECT_EQ(out.rfind("Parameters (* = default)\n" + rule + "\n", 0), 0u);
  EXPECT_NE(out.find("\nSeed = 3\n"), std::string::npos);
  // The output must end with two rule lines, one after the other.
  EXPECT_EQ(out.substr(out.size() - 2 * (rule.size() + 1)), rule + "\n" + rule + "\n");
}

// A line that looks like a setting of no key gets one warning naming the
// closest key; notes, comments and the keys a program reads itself none.
TEST_F(LoadingRunTest, LinesOfNoKeyNameTheClosestKey)
{
  static std::vector<std::string> warnings;
  t_WarningHandler previous = SetWarningHandler([](const char *text) { warnings.push_back(text); });
  // A NULL-terminated list of keys the calling program reads itself; lines with these keys draw no
  // warning.
  const char *const own_keys[] = {"Study name", NULL};
  struct { const char *line; const char *warning; } cases[] = {
    {"Evaluate wiht k-NN: true", "parameter file line 2: \"Evaluate wiht k-NN\" is not read (no "
     "such key), the line is ignored; did you mean \"Evaluate with k-NN\"?"},
    {"evaluate with Foo: true", "parameter file line 2: \"evaluate with Foo\" is not read (no "
     "such key), the line is ignored; did you mean \"Evaluate with OVO\"?"},
    {"  Typify: true", "parameter file line 2: \"  Typify\" is not read (no blank may stand "
     "before the key or the colon), the line is ignored; did you mean \"Typify\"?"},
    {"SEED\t: 3", "parameter file line 2: \"SEED?\" is not read (no blank may stand before the "
     "key or the colon), the line is ignored; did you mean \"Seed\"?"},
    // Keys read in place of others, the program's own keys and notes.
    {"Sigma (WDS): 2", ""},
    {"Study name: 4", ""},
    {"k-ensemble CV folds: 4", ""},
    {"# Evaluate wiht k-NN: true", ""},
    {"  A note: with a colon", ""},
    {"Contents:", ""},
    {"See http://example.org", ""},
    {"2024-01-01: first run", ""},
    {"Result = \"x\": kept", ""},
  };
  for (auto &c : cases) {
    std::string path = dir + "/params";
    // The same slip twice is named once.
    WriteWholeFile(path, std::string("#########multi-label\n") + c.line + "\n" + c.line + "\n");
    t_Parameters p = {};
    p.out_file = tmpfile();
    warnings.clear();
    LoadGlobalParameters(&p, path.c_str(), "multi-label", own_keys);
    fclose(p.out_file);
    std::vector<std::string> expected;
    if (c.warning[0] != '\0')
      expected.push_back(c.warning);
    EXPECT_EQ(warnings, expected) << c.line;
  }
  SetWarningHandler(previous);
  // ClosestKey picks the nearest known key for a misspelling and returns an empty string when
  // there are no keys to choose from.
  EXPECT_EQ(ClosestKey("random forest tres", KnownKeys(NULL)), "Random forest trees");
  EXPECT_EQ(ClosestKey("x", {}), "");
}
