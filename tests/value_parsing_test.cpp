/*
 * Checks that reading a dense instance line gives exactly the doubles strtod gives, for fixed
 * edge-case tokens and 3000 seeded random decimals, all read as one line with one label.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory.h"
#include "core/random.h"
#include "data/dataset.h"

// Values read from instance lines must equal strtod's to the last bit,
// whichever parsing path a token takes.
TEST(ValueParsing, InstanceValuesEqualStrtod)
{
  // A fixed seed makes the random tokens the same on every run.
  SeedRandomGenerator(42);
  std::vector<std::string> tokens = {"0", "-0", "0.0", "1", "-1.5", "0.034741", "-73.302422",
                                     "123456789012345", "1234567890123456", "0.1234567890123456",
                                     "1e-3", "+2.5", "2.", ".5", "-.25", "0x1p-2", "1E+10",
                                     "0.0000000000000000000001", "00012.5000", "9007199254740993"};
  for (int i = 0; i < 3000; i++) {
    char buffer[64];
    int digits = 1 + RandomIndex(17);
    std::string t = UniformDraw() < 0.5 ? "-" : "";
    for (int j = 0; j < digits; j++)
      t += (char)('0' + RandomIndex(10));
    int point = RandomIndex(digits + 1);
    // When point equals digits no decimal point is added; otherwise it goes point digits from the
    // end, so "12345" with point 2 becomes "123.45".
    if (point < digits)
      t.insert(t.size() - point, ".");
    snprintf(buffer, sizeof buffer, "%s", t.c_str());
    tokens.push_back(buffer);
  }
  const int d = (int)tokens.size();
  std::string line;
  for (const std::string &t : tokens)
    line += t + " ";
  // The label part ends the line: one flag, matching the last argument 1.
  line += "[ 1 ]";
  std::vector<char> text(line.begin(), line.end());
  text.push_back('\0');
  scalar *row = nullptr;
  int *labels = nullptr, n_labels = 0;
  ReadNextInstanceDenseFormat(text.data(), &row, &labels, &n_labels, d, 1);
  for (int i = 0; i < d; i++) {
    scalar expected = strtod(tokens[i].c_str(), nullptr);
    // Comparing bytes tells -0 from 0, which a comparison of the values would not.
    EXPECT_EQ(memcmp(&row[i], &expected, sizeof expected), 0)
      << tokens[i] << " read as " << row[i] << ", strtod gives " << expected;
  }
  free(row);
  free(labels);
}
