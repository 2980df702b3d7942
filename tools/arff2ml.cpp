// arff2ml: converts a multi-label data set from ARFF, with an XML file naming
// its label attributes or with the number of labels in its relation name, into
// the toolkit's multi-label format; or a single-label data set into the same
// format with one label flag per class.
//
//   arff2ml [-dense | -sparse] <data.arff> <labels.xml> <output>
//   arff2ml [-dense | -sparse] <data.arff> <output>
//   arff2ml [-dense | -sparse] [-class <name>] <data.arff> <output>
//
// Every attribute named in the XML file is a label, every other attribute a
// feature; both keep their order in the ARFF file. Without the XML file a
// relation name "title: -C C" tells the labels: the first C attributes, or
// the last -C when C is negative. Without either (or with -class) the set is
// single-label: it has one nominal class attribute, the last one unless
// -class names another; its values become the classes in declared order, and
// each instance sets the flag of its class only. Numeric values are copied
// as written; a nominal value becomes its position in the attribute's list, as
// in sparse ARFF rows, where an absent attribute holds the first nominal value
// (or 0). Label attributes must take the values 0 and 1. The output takes the
// row form of the ARFF file unless -dense or -sparse asks for the other.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/errors.h"
#include "data/ml_text.h"
#include "core/program_usage.h"

struct t_Attribute {
  std::string name;
  bool nominal;
  std::vector<std::string> values;  // nominal values in declared order
  int label;                        // label number, or -1 for a feature
  int feature;                      // 1-based feature number, or 0 for a label
  bool is_class;                    // the class attribute of a single-label set
};

// One converted instance: feature texts by feature number, and label flags.
struct t_Instance {
  std::map<int, std::string> features;  // the features that were given a value
  std::vector<int> flags;
};

// A name or value of the file as a message shows it: a few dozen characters,
// then "...", so that a huge token is not repeated whole.
static std::string Cut(const std::string &text)
{
  const size_t limit = 40;
  return text.size() <= limit ? text : text.substr(0, limit) + "...";
}

// Messages quote names and values of the file: control characters in them
// are written as \xHH, so that a message stays one line.
static std::string OneLine(const std::string &message)
{
  std::string text;
  for (char c : message) {
    if ((unsigned char)c < 0x20 || c == 0x7f) {
      char escaped[8];
      snprintf(escaped, sizeof escaped, "\\x%02x", (unsigned char)c);
      text += escaped;
    } else {
      text += c;
    }
  }
  return text;
}

[[noreturn]] static void Fail(const std::string &message, int line = 0)
{
  std::string text = "arff2ml: " + OneLine(message);
  if (line > 0)
    text += " (line " + std::to_string(line) + ")";
  OnErrorExit(FILE_ERROR, text.c_str());
}

static std::string Trim(const std::string &s)
{
  size_t first = s.find_first_not_of(" \t\r\n");
  if (first == std::string::npos)
    return "";
  size_t last = s.find_last_not_of(" \t\r\n");
  return s.substr(first, last - first + 1);
}

static bool StartsWithNoCase(const std::string &s, const char *prefix)
{
  return strncasecmp(s.c_str(), prefix, strlen(prefix)) == 0;
}

// Removes ARFF quotes ('...' or "...", with backslash escapes) from a value.
static std::string Unquote(const std::string &text)
{
  std::string s = Trim(text);
  if (s.size() < 2 || (s[0] != '\'' && s[0] != '"') || s.back() != s[0])
    return s;
  std::string out;
  for (size_t i = 1; i + 1 < s.size(); i++) {
    if (s[i] == '\\' && i + 2 < s.size())
      i++;
    out += s[i];
  }
  return out;
}

// Splits at commas that are outside quotes.
static std::vector<std::string> SplitTopLevel(const std::string &s)
{
  std::vector<std::string> parts;
  std::string current;
  char quote = 0;
  for (size_t i = 0; i < s.size(); i++) {
    char c = s[i];
    if (quote != 0) {
      current += c;
      if (c == '\\' && i + 1 < s.size())
        current += s[++i];
      else if (c == quote)
        quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
      current += c;
    } else if (c == ',') {
      parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  parts.push_back(current);
  return parts;
}

// Name of an attribute declaration and the rest of the line after it.
static void SplitDeclaration(const std::string &rest, std::string *name, std::string *type,
                             int line)
{
  std::string s = Trim(rest);
  if (s.empty())
    Fail("attribute without a name", line);
  size_t end;
  if (s[0] == '\'' || s[0] == '"') {
    end = 1;
    while (end < s.size() && s[end] != s[0])
      end += s[end] == '\\' ? 2 : 1;
    if (end >= s.size())
      Fail("unterminated attribute name", line);
    end++;
  } else {
    end = s.find_first_of(" \t");
    if (end == std::string::npos)
      Fail("attribute without a type", line);
  }
  *name = Unquote(s.substr(0, end));
  *type = Trim(s.substr(end));
}

static t_Attribute ParseAttribute(const std::string &rest, int line)
{
  t_Attribute a = {"", false, {}, -1, 0, false};
  std::string type;
  SplitDeclaration(rest, &a.name, &type, line);
  if (!type.empty() && type[0] == '{') {
    size_t close = type.rfind('}');
    if (close == std::string::npos)
      Fail("unterminated nominal list", line);
    a.nominal = true;
    for (const std::string &v : SplitTopLevel(type.substr(1, close - 1)))
      a.values.push_back(Unquote(v));
  } else if (!(StartsWithNoCase(type, "numeric") || StartsWithNoCase(type, "real") ||
               StartsWithNoCase(type, "integer"))) {
    Fail("attribute type not supported: " + Cut(type), line);
  }
  return a;
}

static std::string DecodeXmlEntities(const std::string &s)
{
  static const char *const entities[][2] = {
    {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}};
  std::string out;
  for (size_t i = 0; i < s.size();) {
    bool replaced = false;
    for (const auto &entity : entities)
      if (s.compare(i, strlen(entity[0]), entity[0]) == 0) {
        out += entity[1];
        i += strlen(entity[0]);
        replaced = true;
        break;
      }
    if (!replaced)
      out += s[i++];
  }
  return out;
}

// Names of the <label name="..."> elements, in document order.
static std::vector<std::string> ReadLabelNames(const char *path)
{
  std::ifstream in(path);
  if (!in)
    Fail(std::string("cannot open ") + path);
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string xml = buffer.str();
  std::vector<std::string> names;
  for (size_t at = xml.find("<label"); at != std::string::npos; at = xml.find("<label", at + 1)) {
    char next = at + 6 < xml.size() ? xml[at + 6] : '\0';
    if (!isspace((unsigned char)next) && next != '>' && next != '/')
      continue;  // <labels> and other names that only begin alike
    size_t close = xml.find('>', at);
    std::string tag = xml.substr(at, close == std::string::npos ? std::string::npos : close - at);
    size_t name = tag.find("name=");
    if (name == std::string::npos || name + 5 >= tag.size())
      Fail("label element without a name in the XML file");
    char quote = tag[name + 5];
    size_t end = tag.find(quote, name + 6);
    if ((quote != '"' && quote != '\'') || end == std::string::npos)
      Fail("malformed label name in the XML file");
    names.push_back(DecodeXmlEntities(tag.substr(name + 6, end - name - 6)));
  }
  return names;
}

struct t_Arff {
  std::vector<t_Attribute> attributes;
  std::vector<std::pair<std::string, int>> rows;  // data row text and line number
  bool sparse_rows;
  int features;
  int labels;
};

static t_Arff ReadArff(const char *path)
{
  std::ifstream in(path);
  if (!in)
    Fail(std::string("cannot open ") + path);
  t_Arff arff = {{}, {}, false, 0, 0};
  bool in_data = false;
  std::string text;
  for (int line = 1; std::getline(in, text); line++) {
    std::string s = Trim(text);
    if (s.empty() || s[0] == '%')
      continue;
    if (in_data) {
      arff.rows.push_back({s, line});
    } else if (StartsWithNoCase(s, "@attribute")) {
      arff.attributes.push_back(ParseAttribute(s.substr(10), line));
    } else if (StartsWithNoCase(s, "@data")) {
      in_data = true;
    } else if (!StartsWithNoCase(s, "@relation")) {
      Fail("unexpected header line", line);
    }
  }
  if (!in_data)
    Fail("no @data section");
  arff.sparse_rows = !arff.rows.empty() && arff.rows[0].first[0] == '{';
  return arff;
}

// Marks the label attributes and numbers the features and labels in file order.
static void AssignLabels(t_Arff *arff, const std::vector<std::string> &names)
{
  std::map<std::string, int> by_name;
  for (size_t i = 0; i < arff->attributes.size(); i++)
    by_name[arff->attributes[i].name] = (int)i;
  for (const std::string &name : names) {
    auto found = by_name.find(name);
    if (found == by_name.end())
      Fail("label not among the attributes: " + Cut(name));
    if (arff->attributes[found->second].label != -1)
      Fail("label named twice: " + Cut(name));
    arff->attributes[found->second].label = 0;
  }
  for (t_Attribute &a : arff->attributes) {
    if (a.label != -1)
      a.label = arff->labels++;
    else
      a.feature = ++arff->features;
  }
}

// The header lines of a set without an XML file: the relation name, unquoted,
// and the line of each attribute declaration.
struct t_ArffHeader {
  std::string relation;
  int relation_line;
  std::vector<int> attribute_lines;
};

static t_ArffHeader ReadHeaderLines(const char *path)
{
  std::ifstream in(path);
  t_ArffHeader header = {"", 0, {}};
  std::string text;
  for (int line = 1; std::getline(in, text); line++) {
    std::string s = Trim(text);
    if (StartsWithNoCase(s, "@data"))
      break;
    if (StartsWithNoCase(s, "@attribute")) {
      header.attribute_lines.push_back(line);
    } else if (StartsWithNoCase(s, "@relation") && header.relation_line == 0) {
      header.relation = Unquote(s.substr(9));
      header.relation_line = line;
    }
  }
  return header;
}

// The label count of a relation name "title: -C C ...", or 0 without one.
static long LabelCountOption(const t_ArffHeader &header)
{
  std::string words = header.relation;
  std::replace(words.begin(), words.end(), ':', ' ');
  std::istringstream in(words);
  for (std::string word; in >> word;) {
    if (word != "-C")
      continue;
    std::string count;
    in >> count;
    char *end;
    errno = 0;
    long C = strtol(count.c_str(), &end, 10);
    if (count.empty() || *end != '\0' || errno != 0 || C == 0)
      Fail("expected a number of labels other than 0 after -C in the relation name, found " +
               QuotedInput(count),
           header.relation_line);
    return C;
  }
  return 0;
}

// Names of the labels of a set whose relation name carries "-C C" (C not 0):
// the first C attributes, or the last -C when C is negative. Label attributes
// must be numeric or nominal with the values 0 and 1.
static std::vector<std::string> LabelNamesFromRelation(const t_Arff &arff,
                                                       const t_ArffHeader &header, long C)
{
  long A = (long)arff.attributes.size();
  if (labs(C) >= A)
    Fail("expected fewer labels than the " + std::to_string(A) + " attributes, found -C " +
             std::to_string(C),
         header.relation_line);
  long first = C > 0 ? 0 : A + C;
  std::vector<std::string> names;
  std::set<std::string> declared;
  for (long i = 0; i < A; i++) {
    const t_Attribute &a = arff.attributes[i];
    int line = header.attribute_lines[i];
    if (!declared.insert(a.name).second)
      Fail("attribute " + Cut(a.name) + " declared twice", line);
    if (i < first || i >= first + labs(C))
      continue;
    for (const std::string &value : a.values)
      if (value != "0" && value != "1")
        Fail("expected label attribute " + Cut(a.name) + " to be numeric or nominal {0,1}", line);
    names.push_back(a.name);
  }
  return names;
}

// Marks the class attribute, named or the last one; its values are the labels.
static void AssignClass(t_Arff *arff, const char *name)
{
  if (arff->attributes.empty())
    Fail("no attributes");
  t_Attribute *c = &arff->attributes.back();
  if (name != NULL) {
    c = NULL;
    for (t_Attribute &a : arff->attributes)
      if (a.name == name)
        c = &a;
    if (c == NULL)
      Fail(std::string("class attribute not among the attributes: ") + Cut(name));
  }
  if (!c->nominal)
    Fail("class attribute " + Cut(c->name) + " is not nominal");
  c->is_class = true;
  arff->labels = (int)c->values.size();
  for (t_Attribute &a : arff->attributes)
    if (!a.is_class)
      a.feature = ++arff->features;
}

// A multi-label ARFF file converted without its label file reads as a
// single-label set whose other labels become inputs: the user hears of it.
static void SingleLabelNotice(const t_Arff &arff)
{
  for (const t_Attribute &a : arff.attributes)
    if (a.is_class)
      fprintf(stderr,
              "arff2ml: no label file given and no \"-C\" in the relation name: a single-label "
              "set of %d classes, the class attribute %s (the last; -class names another), and "
              "every other attribute an input (%d)\n",
              arff.labels, OneLine(Cut(a.name)).c_str(), arff.features);
}

static bool IsNumber(const std::string &s, double *value)
{
  char *end;
  *value = strtod(s.c_str(), &end);
  return !s.empty() && *end == '\0' && std::isfinite(*value);
}

// The value of one feature as written to the output.
static std::string FeatureText(const t_Attribute &a, const std::string &raw, int line)
{
  std::string text = Unquote(raw);
  if (text == "?")
    Fail("missing value of attribute " + Cut(a.name), line);
  double value;
  if (!a.nominal) {
    if (!IsNumber(text, &value))
      Fail("not a number for attribute " + Cut(a.name) + ": " + Cut(text), line);
    return text;
  }
  for (size_t k = 0; k < a.values.size(); k++)
    if (a.values[k] == text)
      return std::to_string(k);
  Fail("value not declared for attribute " + Cut(a.name) + ": " + Cut(text), line);
}

static int LabelFlag(const t_Attribute &a, const std::string &raw, int line)
{
  std::string text = Unquote(raw);
  double value;
  if (text == "1" || (!a.nominal && IsNumber(text, &value) && value == 1))
    return 1;
  if (text == "0" || (!a.nominal && IsNumber(text, &value) && value == 0))
    return 0;
  Fail("label " + Cut(a.name) + " is neither 0 nor 1: " + Cut(text), line);
}

static void SetValue(const t_Arff &arff, t_Instance *instance, int attribute,
                     const std::string &raw, int line)
{
  const t_Attribute &a = arff.attributes[attribute];
  if (a.is_class) {
    std::fill(instance->flags.begin(), instance->flags.end(), 0);
    instance->flags[std::stoi(FeatureText(a, raw, line))] = 1;
    return;
  }
  if (a.label >= 0) {
    instance->flags[a.label] = LabelFlag(a, raw, line);
    return;
  }
  instance->features[a.feature] = FeatureText(a, raw, line);
}

// Values of a sparse row's absent attributes: the first nominal value or 0. A
// feature left out of the instance reads as 0, which is also the position of
// a first nominal value; only labels need setting.
static t_Instance DefaultInstance(const t_Arff &arff)
{
  t_Instance instance;
  instance.flags.assign(arff.labels, 0);
  for (size_t i = 0; i < arff.attributes.size(); i++) {
    const t_Attribute &a = arff.attributes[i];
    if ((a.label >= 0 || a.is_class) && a.nominal && !a.values.empty())
      SetValue(arff, &instance, (int)i, a.values[0], 0);
  }
  return instance;
}

static t_Instance ParseSparseRow(const t_Arff &arff, const std::string &row, int line)
{
  size_t close = row.find('}');
  if (close == std::string::npos)
    Fail("unterminated sparse row", line);
  t_Instance instance = DefaultInstance(arff);
  std::string inside = Trim(row.substr(1, close - 1));
  if (inside.empty())
    return instance;
  for (const std::string &entry : SplitTopLevel(inside)) {
    std::string e = Trim(entry);
    size_t blank = e.find_first_of(" \t");
    if (blank == std::string::npos)
      Fail("sparse entry without a value: " + Cut(e), line);
    char *end;
    long index = strtol(e.c_str(), &end, 10);
    if (end != e.c_str() + blank || index < 0 || index >= (long)arff.attributes.size())
      Fail("bad attribute index in sparse entry: " + Cut(e), line);
    SetValue(arff, &instance, (int)index, e.substr(blank + 1), line);
  }
  return instance;
}

static t_Instance ParseDenseRow(const t_Arff &arff, const std::string &row, int line)
{
  std::vector<std::string> values = SplitTopLevel(row);
  size_t A = arff.attributes.size();
  // An instance weight "{w}" may follow the values.
  if (values.size() == A + 1 && Trim(values[A]).compare(0, 1, "{") == 0)
    values.pop_back();
  if (values.size() != A)
    Fail("row with " + std::to_string(values.size()) + " values for " + std::to_string(A) +
             " attributes",
         line);
  t_Instance instance;
  instance.flags.assign(arff.labels, 0);
  for (size_t i = 0; i < A; i++)
    SetValue(arff, &instance, (int)i, values[i], line);
  return instance;
}

static void WriteInstance(FILE *f, const t_Instance &instance, int d, bool sparse)
{
  std::string line;
  if (sparse) {
    // Zeros are not stored in sparse rows.
    for (const auto &feature : instance.features)
      if (strtod(feature.second.c_str(), NULL) != 0)
        line += std::to_string(feature.first) + ":" + feature.second + " ";
  } else {
    for (int j = 1; j <= d; j++) {
      auto found = instance.features.find(j);
      line += (found != instance.features.end() ? found->second : "0") + " ";
    }
  }
  line += "[";
  for (int flag : instance.flags)
    line += flag ? " 1" : " 0";
  line += " ]\n";
  fputs(line.c_str(), f);
}

static const t_ProgramUsage usage = {
  "arff2ml",
  "arff2ml [-dense | -sparse] <data.arff> <labels.xml> <output>\n"
  "arff2ml [-dense | -sparse] <data.arff> <output>\n"
  "arff2ml [-dense | -sparse] [-class <name>] <data.arff> <output>\n",
  "Converts an ARFF data set into the toolkit's multi-label format: the labels named\n"
  "in the XML file, or given by \"-C\" in the relation name, or one flag per class of\n"
  "a single-label set.",
  "  -dense, -sparse   row form of the output (default: that of the ARFF rows)\n"
  "  -class <name>     the class attribute of a single-label set (default: the last)\n"
  "  <data.arff>       the ARFF file\n"
  "  <labels.xml>      the XML file naming the label attributes\n"
  "  <output>          the converted file, written only when the whole input is sound\n",
  "Data", -1, -1};

int main(int argc, char **argv)
{
  InstallFailureHandlers();
  CheckProgramArguments(argc, argv, &usage);
  int first = 1;
  int form = 0;  // 0: as the ARFF rows, 1: dense, 2: sparse
  if (argc > first && strcmp(argv[first], "-dense") == 0)
    form = 1, first++;
  else if (argc > first && strcmp(argv[first], "-sparse") == 0)
    form = 2, first++;
  const char *class_name = NULL;
  if (argc > first + 1 && strcmp(argv[first], "-class") == 0)
    class_name = argv[first + 1], first += 2;
  int files = argc - first;
  if (files != 2 && files != 3)
    ExitWithUsage(&usage, "2 or 3 files expected, " + std::to_string(files) + " given");
  if (files == 3 && class_name != NULL)
    Fail("-class names the class of a single-label set, which has no XML file");
  t_Arff arff = ReadArff(argv[first]);
  t_ArffHeader header = ReadHeaderLines(argv[first]);
  long C = files == 2 && class_name == NULL ? LabelCountOption(header) : 0;
  if (files == 3)
    AssignLabels(&arff, ReadLabelNames(argv[first + 1]));
  else if (C != 0)
    AssignLabels(&arff, LabelNamesFromRelation(arff, header, C));
  else {
    AssignClass(&arff, class_name);
    if (class_name == NULL)
      SingleLabelNotice(arff);
  }
  const char *output = argv[first + files - 1];
  bool sparse = form == 0 ? arff.sparse_rows : form == 2;

  std::vector<t_Instance> instances;
  instances.reserve(arff.rows.size());
  for (const auto &row : arff.rows)
    instances.push_back(row.first[0] == '{' ? ParseSparseRow(arff, row.first, row.second)
                                            : ParseDenseRow(arff, row.first, row.second));

  // A symbolic link or a device named as the output is written through, and
  // a failed write removes only the temporary file this program created.
  t_OutputFiles outputs = {"arff2ml", {}, {}, {}};
  FILE *f = OpenOutputFile(&outputs, output);
  fprintf(f, "[MULTILABEL, %s]\n", sparse ? "SPARSE" : "DENSE");
  fprintf(f, "$ %zu\n$ %d\n$ %d\n", instances.size(), arff.features, arff.labels);
  for (const t_Instance &instance : instances)
    WriteInstance(f, instance, arff.features, sparse);
  CommitOutputFiles(&outputs);
  return 0;
}
