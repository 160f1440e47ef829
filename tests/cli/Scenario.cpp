/*
 * Turns a scenario text into a Scenario, fills placeholder values into texts and lists the
 * scenario files of a folder. Reader::Read cuts the input into numbered lines, ParseHeader checks
 * a section's header against the table in Rules, and Take stores the finished section in the
 * Scenario. Conditions that span sections are tested after the last one, from line numbers noted
 * on the way, because sections may come in any order. The first failure is kept in m_error and
 * ends the parse. Lines are views into the caller's text, which therefore has to stay alive during
 * the call.
 */
#include "cli/Scenario.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <set>
#include <string>
#include <system_error>
#include <utility>

namespace corvanel::cli::scenarios {
namespace {

constexpr std::string_view kHeader = "--- ";
// CheckPlaceholders accepts these names. It recognises only lowercase letters between the braces,
// and its error message spells the list out by hand, so a new name has to be added there as well.
constexpr std::string_view kPlaceholders[] = {"site", "endpoint", "indexnow", "logdir", "files"};

// The text is a view into Read's input without its line break. Numbers start at 1, which lets 0
// mean "not seen" in Reader's fields.
struct Line {
  int number;
  std::string_view text;
};

// A section as it stands in the file: its header's words and its body lines.
struct Section {
  int line = 0;
  std::string name;
  std::string argument;  // the word after the name, for the sections that take one
  std::map<std::string, std::string, std::less<>> options;  // "key=value" or a bare flag ("")
  std::vector<Line> body;
};

// The header syntax of one section: ParseHeader enforces it, while the meaning of the values is
// checked later in Take.
struct SectionRule {
  std::string_view name;
  bool takesArgument;
  bool repeatable;
  std::vector<std::string_view> options;  // "key=" takes a value, "flag" does not
};

// A name added here also needs a branch in Take; without one the section would parse and its body
// would be dropped without an error. The table is built once and lives until the program ends, so
// RuleFor can hand out pointers into it.
const std::vector<SectionRule>& Rules() {
  static const std::vector<SectionRule> rules = {
      {"about", false, false, {}},
      {"page", true, true, {"status=", "type=", "escaped"}},
      {"stand-in", false, false, {"token=", "quota="}},
      {"answer", true, true, {"type=", "escaped"}},
      {"file", true, true, {"escaped"}},
      {"env", false, false, {}},
      {"log", false, false, {"escaped"}},
      {"stdin", false, false, {"escaped"}},
      {"command", false, false, {}},
      {"expect-exit", false, false, {}},
      {"expect-stdout", false, false, {"unordered", "includes", "escaped"}},
      {"expect-stderr", false, false, {"unordered", "includes", "escaped"}},
      {"expect-log", false, false, {"escaped"}},
      {"expect-submitted", false, false, {"escaped"}},
      {"indexnow", false, false, {"key="}},
      {"indexnow-answer", true, true, {}},
      {"indexnow-log", false, false, {"escaped"}},
      {"expect-indexnow-log", false, false, {"escaped"}},
      {"expect-indexnow-submitted", false, false, {}},
      {"expect-file", true, true, {"escaped"}},
  };
  return rules;
}

const SectionRule* RuleFor(std::string_view name) {
  for (const SectionRule& rule : Rules()) {
    if (rule.name == name) return &rule;
  }
  return nullptr;
}

// Splits at runs of spaces and tabs, so leading, trailing and doubled blanks yield no empty words.
// The results are views into the argument.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (true) {
    at = text.find_first_not_of(" \t", at);
    if (at == std::string_view::npos) break;
    // The last word has no blank after it; min turns the resulting npos into the end of the text.
    const std::size_t end = std::min(text.find_first_of(" \t", at), text.size());
    words.push_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

// Accepts a decimal int only if it fills the whole text: "12" and "-3" pass, while "12a", " 12",
// "+12", an empty text and a number too large for int give nullopt.
std::optional<int> Integer(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

bool IsBlank(std::string_view text) { return text.find_first_not_of(" \t") == std::string::npos; }

// Holds the state of a single parse. Nothing is reset between calls and Read moves the result out,
// so a Reader serves for one Read.
class Reader {
 public:
  explicit Reader(std::string_view fileName) : m_fileName(fileName) {}

  Expected<Scenario, ScenarioError> Read(std::string_view text);

 private:
  // Returns false so that bool methods can end with "return Fail(...)". Methods that return an
  // optional call it and then return nullopt, which is why Read may dereference m_error after a
  // failed step.
  bool Fail(int line, std::string_view message) {
    // The first message wins, so a caller that reports again while unwinding can't hide the
    // original cause.
    if (!m_error.has_value()) {
      m_error =
          ScenarioError{m_fileName + ":" + std::to_string(line) + ": " + std::string(message)};
    }
    return false;
  }

  bool ParseHeader(Line line, Section& section);
  bool CheckPlaceholders(Line line);
  bool Take(Section& section);
  // The section's bytes: its lines each followed by "\n", or with the
  // option "escaped" its lines' escapes read and the line breaks dropped.
  std::optional<std::string> Bytes(const Section& section);
  bool NoBody(const Section& section);
  std::optional<std::vector<std::string>> CommandWords(const Section& section);
  std::optional<ExpectedText> ExpectedOutput(const Section& section);

  std::string m_fileName;
  std::optional<ScenarioError> m_error;
  Scenario m_scenario;
  // Holds only the names of sections that may appear once. It serves both the duplicate check in
  // ParseHeader and the test for required sections in Read.
  std::set<std::string, std::less<>> m_seen;
  int m_lastLine = 1;
  // The fields from here on hold the line where something was first used or declared, 0 if it was
  // not. Read needs them for its closing checks, to point at the place that caused the conflict.
  int m_siteUsedAt = 0;
  int m_endpointUsedAt = 0;
  int m_standInAt = 0;
  int m_firstAnswerAt = 0;
  int m_submittedAt = 0;
  int m_indexNowUsedAt = 0;
};

// Fills in line, name, argument and options; the body is added by Read afterwards. An example:
// "--- page /a status=404 escaped" gives the name "page", the argument "/a" and the options
// status="404" and escaped="".
bool Reader::ParseHeader(Line line, Section& section) {
  section.line = line.number;
  // Read passes only lines that are "---" or begin with "--- ", so three characters are there to
  // skip.
  const std::vector<std::string_view> words = Words(line.text.substr(3));
  if (words.empty()) return Fail(line.number, "a section header without a name");
  section.name = words[0];
  const SectionRule* rule = RuleFor(section.name);
  if (rule == nullptr) return Fail(line.number, "unknown section \"" + section.name + "\"");
  // The order of the two tests matters: repeatable names never reach the insert, so a second
  // "page" or "answer" is not taken for a duplicate.
  if (!rule->repeatable && !m_seen.insert(section.name).second) {
    return Fail(line.number, "a second \"--- " + section.name + "\" section");
  }
  std::size_t next = 1;
  if (rule->takesArgument) {
    if (words.size() < 2) return Fail(line.number, "\"--- " + section.name + "\" needs a value");
    section.argument = words[1];
    next = 2;
  }
  // For a section without an argument this starts right after the name, so a stray word as in "---
  // command foo" is refused as an unknown option.
  for (; next < words.size(); ++next) {
    const std::string_view word = words[next];
    const std::size_t equals = word.find('=');
    // The key keeps its "=" to match the table's spelling: "type=text/plain" gives "type=". That
    // also rejects a flag with a value ("escaped=1") and a valued option without one ("type").
    const std::string_view key =
        word.substr(0, equals == std::string_view::npos ? word.size() : equals + 1);
    if (std::find(rule->options.begin(), rule->options.end(), key) == rule->options.end()) {
      return Fail(line.number,
                  "\"" + std::string(word) + "\" is not an option of \"--- " + section.name + "\"");
    }
    // The stored name drops the "=", which is why Take asks for "type" and not "type=".
    const std::string name(key.substr(0, equals == std::string_view::npos ? key.size() : equals));
    if (!section.options.emplace(name, std::string(word.substr(key.size()))).second) {
      return Fail(line.number, "the option \"" + name + "\" twice");
    }
  }
  return true;
}

// Only a brace pair around lowercase letters counts as a placeholder. JSON such as {"a":1} and a
// regular expression's {2} pass untouched, but {foo} is an error, so a misspelt name is caught at
// parse time.
bool Reader::CheckPlaceholders(Line line) {
  std::size_t at = 0;
  while ((at = line.text.find('{', at)) != std::string_view::npos) {
    const std::size_t end = line.text.find_first_not_of("abcdefghijklmnopqrstuvwxyz", at + 1);
    if (end == std::string_view::npos || end == at + 1 || line.text[end] != '}') {
      // Moves on by one character only, since another brace may follow directly: in "{{site}" the
      // first brace is skipped and {site} is still found.
      ++at;
      continue;
    }
    const std::string_view name = line.text.substr(at + 1, end - at - 1);
    if (std::find(std::begin(kPlaceholders), std::end(kPlaceholders), name) ==
        std::end(kPlaceholders)) {
      return Fail(line.number, "unknown placeholder {" + std::string(name) +
                                   "} (known: {site}, {endpoint}, {indexnow}, {logdir}, {files})");
    }
    if (name == "site" && m_siteUsedAt == 0) m_siteUsedAt = line.number;
    if (name == "endpoint" && m_endpointUsedAt == 0) m_endpointUsedAt = line.number;
    if (name == "indexnow" && m_indexNowUsedAt == 0) m_indexNowUsedAt = line.number;
    at = end + 1;
  }
  return true;
}

// Gives nullopt only after reporting an unknown escape. Without "escaped", the lines "a" and "b"
// become "a\nb\n"; with it they become "ab", and a line break has to be written as \n.
std::optional<std::string> Reader::Bytes(const Section& section) {
  std::string bytes;
  if (!section.options.contains("escaped")) {
    for (const Line& line : section.body) bytes.append(line.text).push_back('\n');
    return bytes;
  }
  for (const Line& line : section.body) {
    for (std::size_t i = 0; i < line.text.size(); ++i) {
      if (line.text[i] != '\\') {
        bytes.push_back(line.text[i]);
        continue;
      }
      // A backslash at the end of a line has no character after it; the '\0' matches none of the
      // known kinds and so ends in the error below.
      const char kind = i + 1 < line.text.size() ? line.text[i + 1] : '\0';
      // From here i stands on the kind letter, so the two hex digits are at i + 1 and i + 2.
      i += 1;
      if (kind == 'r') {
        bytes.push_back('\r');
      } else if (kind == 'n') {
        bytes.push_back('\n');
      } else if (kind == 't') {
        bytes.push_back('\t');
      } else if (kind == '\\') {
        bytes.push_back('\\');
      } else if (kind == 'x' && i + 2 < line.text.size() &&
                 std::isxdigit(static_cast<unsigned char>(line.text[i + 1])) &&
                 std::isxdigit(static_cast<unsigned char>(line.text[i + 2]))) {
        // Both digits were checked above, so stoi can't throw. For example, \x2d gives the byte
        // 45, a "-".
        bytes.push_back(
            static_cast<char>(std::stoi(std::string(line.text.substr(i + 1, 2)), nullptr, 16)));
        i += 2;
      } else {
        Fail(line.number,
             "unknown escape \"\\" + std::string(1, kind) + "\" (known: \\r \\n \\t \\\\ \\xHH)");
        return std::nullopt;
      }
    }
  }
  return bytes;
}

bool Reader::NoBody(const Section& section) {
  if (section.body.empty()) return true;
  return Fail(section.body.front().number, "\"--- " + section.name + "\" takes no body");
}

// Arguments are separated by blanks; double quotes keep blanks in one
// argument and "" is an empty one. Backslashes are plain characters, so
// regular expressions read as written.
std::optional<std::vector<std::string>> Reader::CommandWords(const Section& section) {
  std::vector<std::string> words;
  // A command may be spread over several lines: the end of a line ends the word, and a quote can't
  // stay open across it.
  for (const Line& line : section.body) {
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (const char c : line.text) {
      if (c == '"') {
        // Quotes switch the mode without ending the word, so a"b c"d is the single argument "ab
        // cd".
        quoted = !quoted;
        // Marks a word as begun even if nothing is added to it; without this, "" would yield no
        // argument.
        inWord = true;
      } else if (!quoted && (c == ' ' || c == '\t')) {
        if (inWord) words.push_back(std::move(word));
        // The word was moved from, which leaves its content unspecified, so it is cleared before
        // it is used again.
        word.clear();
        inWord = false;
      } else {
        word.push_back(c);
        inWord = true;
      }
    }
    if (quoted) {
      Fail(line.number, "a double quote without its closing one");
      return std::nullopt;
    }
    if (inWord) words.push_back(std::move(word));
  }
  return words;
}

std::optional<ExpectedText> Reader::ExpectedOutput(const Section& section) {
  ExpectedText expected;
  const bool unordered = section.options.contains("unordered");
  const bool includes = section.options.contains("includes");
  // ExpectedText holds a single match mode, so the two flags can't be combined; with neither, its
  // default kExact stays.
  if (unordered && includes) {
    Fail(section.line, "\"unordered\" and \"includes\" exclude each other");
    return std::nullopt;
  }
  if (unordered) expected.match = ExpectedText::Match::kUnordered;
  if (includes) expected.match = ExpectedText::Match::kIncludes;
  std::optional<std::string> bytes = Bytes(section);
  if (!bytes.has_value()) return std::nullopt;
  expected.bytes = std::move(*bytes);
  return expected;
}

// Called once per section, when the next header or the end of the input shows that its body is
// complete. It trims the body, checks placeholders and then stores the values by section name. A
// false return means that m_error is set.
bool Reader::Take(Section& section) {
  // Blank lines before the next header only space the file out.
  while (!section.body.empty() && IsBlank(section.body.back().text)) section.body.pop_back();
  // The description is free text, so braces in it are not checked.
  if (section.name != "about") {
    for (const Line& line : section.body) {
      if (!CheckPlaceholders(line)) return false;
    }
  }
  const std::string& name = section.name;
  // An absent option gives nullopt and lets the caller's default apply. One written as "type="
  // gives an empty string, which replaces that default.
  const auto option = [&section](std::string_view key) -> std::optional<std::string> {
    const auto found = section.options.find(key);
    if (found == section.options.end()) return std::nullopt;
    return found->second;
  };
  // Takes 100 to 599. It reports the header's line, since a status stands there as an option or as
  // the argument.
  const auto status = [&](std::string_view text) -> std::optional<int> {
    const std::optional<int> value = Integer(text);
    if (!value.has_value() || *value < 100 || *value > 599) {
      Fail(section.line, "\"" + std::string(text) + "\" is not an HTTP status");
      return std::nullopt;
    }
    return value;
  };

  if (name == "about") {
    for (const Line& line : section.body) m_scenario.about.append(line.text).push_back('\n');
  } else if (name == "page") {
    Page page;
    page.path = section.argument;
    page.contentType = option("type").value_or("text/html; charset=utf-8");
    if (!page.path.starts_with("/")) return Fail(section.line, "a page's path begins with \"/\"");
    // Pages may repeat as sections, so ParseHeader doesn't catch duplicates; they are told apart
    // by path here.
    for (const Page& other : m_scenario.pages) {
      if (other.path == page.path) return Fail(section.line, "a second page " + page.path);
    }
    if (const std::optional<std::string> value = option("status")) {
      const std::optional<int> number = status(*value);
      if (!number.has_value()) return false;
      page.status = *number;
    }
    std::optional<std::string> bytes = Bytes(section);
    if (!bytes.has_value()) return false;
    page.body = std::move(*bytes);
    m_scenario.pages.push_back(std::move(page));
  } else if (name == "stand-in") {
    if (!NoBody(section)) return false;
    m_standInAt = section.line;
    m_scenario.standInToken = option("token").value_or("s3cr3t-TOKEN");
    // Without the option, the default quota set in Scenario stays. A quota of 0 is accepted.
    if (const std::optional<std::string> value = option("quota")) {
      const std::optional<int> quota = Integer(*value);
      if (!quota.has_value() || *quota < 0) {
        return Fail(section.line, "the quota is a number from 0: " + *value);
      }
      m_scenario.standInQuota = *quota;
    }
  } else if (name == "answer") {
    if (m_firstAnswerAt == 0) m_firstAnswerAt = section.line;
    Answer answer;
    // The argument is either the word "close" or a status. A closed connection carries no reply,
    // so a body is refused.
    if (section.argument == "close") {
      if (!NoBody(section)) return false;
      answer.close = true;
    } else {
      const std::optional<int> number = status(section.argument);
      if (!number.has_value()) return false;
      answer.status = *number;
      std::optional<std::string> bytes = Bytes(section);
      if (!bytes.has_value()) return false;
      answer.body = std::move(*bytes);
      // The default type depends on the body, so this has to come after the body is read: an empty
      // body gets no type unless the option names one.
      answer.contentType = option("type").value_or(answer.body.empty() ? "" : "application/json");
    }
    m_scenario.answers.push_back(std::move(answer));
  } else if (name == "file") {
    const std::filesystem::path file(section.argument);
    // Compares whole path components: "a/../b" is refused, while "a..b" is an ordinary name.
    if (file.is_absolute() ||
        std::find(file.begin(), file.end(), std::filesystem::path("..")) != file.end()) {
      return Fail(section.line, "a file's name is relative and stays below {files}");
    }
    std::optional<std::string> bytes = Bytes(section);
    if (!bytes.has_value()) return false;
    m_scenario.files.emplace_back(section.argument, std::move(*bytes));
  } else if (name == "env") {
    for (const Line& line : section.body) {
      // Splits at the first "=", so "A=b=c" sets A to "b=c" and "A=" sets it to an empty value. A
      // blank line between two entries is an error, as it has no "=".
      const std::size_t equals = line.text.find('=');
      if (equals == std::string_view::npos || equals == 0) {
        return Fail(line.number, "an environment line reads NAME=VALUE");
      }
      // A name given twice keeps its last value.
      m_scenario.environment[std::string(line.text.substr(0, equals))] =
          line.text.substr(equals + 1);
    }
  } else if (name == "log" || name == "expect-log") {
    std::optional<std::string> bytes = Bytes(section);
    if (!bytes.has_value()) return false;
    (name == "log" ? m_scenario.pushLog : m_scenario.pushLogAfter) = std::move(*bytes);
  } else if (name == "stdin") {
    std::optional<std::string> bytes = Bytes(section);
    if (!bytes.has_value()) return false;
    m_scenario.stdinBytes = std::move(*bytes);
  } else if (name == "command") {
    std::optional<std::vector<std::string>> words = CommandWords(section);
    if (!words.has_value()) return false;
    m_scenario.command = std::move(*words);
  } else if (name == "expect-exit") {
    const std::optional<int> code =
        section.body.size() == 1 ? Integer(section.body[0].text) : std::nullopt;
    if (!code.has_value()) return Fail(section.line, "\"--- expect-exit\" holds one number");
    m_scenario.exitCode = *code;
  } else if (name == "expect-stdout" || name == "expect-stderr") {
    std::optional<ExpectedText> expected = ExpectedOutput(section);
    if (!expected.has_value()) return false;
    (name == "expect-stdout" ? m_scenario.out : m_scenario.err) = std::move(*expected);
  } else if (name == "expect-submitted" || name == "expect-indexnow-submitted") {
    if (name == "expect-submitted") m_submittedAt = section.line;
    // One body per line; escaped, a line's "\n" separates the URLs of a batch.
    std::vector<std::string> bodies;
    for (const Line& line : section.body) {
      // Wraps the line in a section of its own so that Bytes can read it under the same options,
      // with its own number for error messages. With "escaped", the line "a\nb" becomes one body
      // holding two lines.
      Section one{.line = line.number,
                  .name = name,
                  .argument = {},
                  .options = section.options,
                  .body = {line}};
      std::optional<std::string> bytes = Bytes(one);
      if (!bytes.has_value()) return false;
      // Unescaped, Bytes ends the line with "\n", which is not part of the expected body. Escaped,
      // nothing was added, so nothing may be removed.
      if (!section.options.contains("escaped")) bytes->pop_back();
      bodies.push_back(std::move(*bytes));
    }
    (name == "expect-submitted" ? m_scenario.submitted : m_scenario.indexNowSubmitted) =
        std::move(bodies);
  } else if (name == "indexnow") {
    if (!NoBody(section)) return false;
    m_scenario.indexNowKey = option("key").value_or("k3y-0123456789");
  } else if (name == "indexnow-answer") {
    if (!NoBody(section)) return false;
    const std::optional<int> number = status(section.argument);
    if (!number.has_value()) return false;
    // Only the status is set; content type and body stay empty.
    Answer answer;
    answer.status = *number;
    m_scenario.indexNowAnswers.push_back(std::move(answer));
  } else if (name == "indexnow-log" || name == "expect-indexnow-log") {
    std::optional<std::string> bytes = Bytes(section);
    if (!bytes.has_value()) return false;
    (name == "indexnow-log" ? m_scenario.indexNowLog : m_scenario.indexNowLogAfter) =
        std::move(*bytes);
  } else if (name == "expect-file") {
    std::optional<std::string> bytes = Bytes(section);
    if (!bytes.has_value()) return false;
    m_scenario.filesAfter.emplace_back(section.argument, std::move(*bytes));
  }
  return true;
}

Expected<Scenario, ScenarioError> Reader::Read(std::string_view text) {
  // A checkout may have turned the file's line breaks into "\r\n"; they are
  // not part of any section's bytes either way.
  std::vector<Line> lines;
  // A final "\n" ends the last line and doesn't start another: "a\nb\n" and "a\nb" both give two
  // lines.
  for (int number = 1; !text.empty(); ++number) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back({number, line});
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  m_lastLine = lines.empty() ? 1 : lines.back().number;

  std::optional<Section> section;
  for (const Line& line : lines) {
    // A body line that begins with "--- " is therefore read as a header. In an "escaped" section
    // it can be written as "\x2d-- " instead.
    if (line.text.starts_with(kHeader) || line.text == "---") {
      // The previous section has to be taken before emplace replaces it.
      if (section.has_value() && !Take(*section)) return *m_error;
      section.emplace();
      if (!ParseHeader(line, *section)) return *m_error;
    } else if (section.has_value()) {
      section->body.push_back(line);
    } else if (!IsBlank(line.text)) {
      Fail(line.number, "text before the first \"--- \" section header");
      return *m_error;
    }
  }
  // No header follows the last section, so it is taken here.
  if (section.has_value() && !Take(*section)) return *m_error;

  // These names are not repeatable, so ParseHeader has recorded them in m_seen if they appeared.
  for (const std::string_view required : {"command", "expect-exit"}) {
    if (!m_seen.contains(required)) {
      Fail(m_lastLine, "no \"--- " + std::string(required) + "\" section");
      return *m_error;
    }
  }
  if (m_standInAt != 0 && m_firstAnswerAt != 0) {
    Fail(std::max(m_standInAt, m_firstAnswerAt),
         "either \"--- stand-in\" or \"--- answer\" sections, not both");
    return *m_error;
  }
  // This check and the ones below can't run while sections are being read, because the section
  // that satisfies them may stand further down.
  if (m_endpointUsedAt != 0 && !m_scenario.HasInterface()) {
    Fail(m_endpointUsedAt, "{endpoint} without a \"--- stand-in\" or \"--- answer\" section");
    return *m_error;
  }
  if (m_submittedAt != 0 && !m_scenario.HasInterface()) {
    Fail(m_submittedAt, "\"--- expect-submitted\" without an interface to submit to");
    return *m_error;
  }
  if (m_indexNowUsedAt != 0 && !m_scenario.HasIndexNow()) {
    Fail(m_indexNowUsedAt,
         "{indexnow} without a \"--- indexnow\" or \"--- indexnow-answer\" section");
    return *m_error;
  }
  if (m_siteUsedAt != 0 && m_scenario.pages.empty()) {
    Fail(m_siteUsedAt, "{site} without a \"--- page\" section");
    return *m_error;
  }
  // m_scenario is a member, so without the move it would be copied.
  return std::move(m_scenario);
}

}  // namespace

Expected<Scenario, ScenarioError> ParseScenario(std::string_view fileName, std::string_view text) {
  return Reader(fileName).Read(text);
}

// Values are inserted as they are and not searched again, so a brace inside a value stays. Unlike
// the parser, this treats an unknown name as plain text.
std::string Fill(std::string_view text, const Placeholders& values) {
  std::string filled;
  filled.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find('{', at);
    const std::size_t close = open == std::string_view::npos ? open : text.find('}', open);
    // Without a further complete brace pair nothing is left to replace; the append after the loop
    // copies the rest.
    if (close == std::string_view::npos) break;
    const auto value = values.find(text.substr(open + 1, close - open - 1));
    filled.append(text.substr(at, open - at));
    if (value != values.end()) {
      filled.append(value->second);
      at = close + 1;
    } else {
      // Copies just the brace and goes on right behind it, because a placeholder may be nested: in
      // {"u":"{site}"} the first try takes {"u":"{site} as a pair and fails, the second finds
      // {site}.
      filled.push_back('{');
      at = open + 1;
    }
  }
  filled.append(text.substr(at));
  return filled;
}

// Looks at the folder itself, not at its subfolders. Errors come back through the error code, so a
// folder that can't be opened gives an empty list instead of an exception.
std::vector<std::filesystem::path> ScenarioFiles(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error)) {
    if (it->path().extension() == ".scenario") files.push_back(it->path());
  }
  // Directory iteration has no specified order; sorting makes the result the same from run to run.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace corvanel::cli::scenarios
