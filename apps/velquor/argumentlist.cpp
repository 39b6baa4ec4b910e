/*
 * Walks a command's arguments with one index, m_next, which moves forward only when something is
 * taken. The option and plain takers return false, changing nothing, when the argument there is
 * not theirs, so a parser tries them in turn and ends with RefuseNext. Fail keeps the first
 * problem, which makes Done() true and stops every later taker; Refuse then prints it.
 */
#include "argumentlist.h"

#include <cstdio>

namespace {

bool IsOptionName(const std::string& argument) { return argument.size() > 1 && argument[0] == '-'; }

// A value may start with one '-' ("--level -1" is refused for its number,
// not for a missing value); one starting with "--" is the next option.
bool IsLongOptionName(const std::string& argument) { return argument.size() > 2 && argument.compare(0, 2, "--") == 0; }

}  // namespace

ArgumentList::ArgumentList(int argc, char** argv) : m_args(argv, argv + argc) {}

// A flag said twice says the same; an option given two values could mean
// either.
bool ArgumentList::Flag(const char* name) { return TakeOption(name, 0, "", true); }

bool ArgumentList::Option(const char* name, const char* what, std::string& value) {
  return TakeValue(name, what, value, false);
}

bool ArgumentList::RepeatedOption(const char* name, const char* what, std::string& value) {
  return TakeValue(name, what, value, true);
}

bool ArgumentList::TakeValue(const char* name, const char* what, std::string& value, bool repeatable) {
  if (!TakeOption(name, 1, what, repeatable)) return false;
  // TakeOption has already moved m_next past the value: with "--out a.csv" at the front it is 2,
  // and the value is m_args[1]. After a problem it has not moved, so nothing may be read.
  if (m_problem.empty()) value = m_args[m_next - 1];
  return true;
}

bool ArgumentList::Option(const char* name, const char* what, std::string& first, std::string& second) {
  if (!TakeOption(name, 2, what, false)) return false;
  if (m_problem.empty()) {
    first = m_args[m_next - 2];
    second = m_args[m_next - 1];
  }
  return true;
}

bool ArgumentList::TakeOption(const char* name, size_t values, const char* what, bool repeatable) {
  // Done() comes first because it also keeps m_next in range. When it is false no problem exists
  // yet, so one seen afterwards came from this call.
  if (Done() || m_optionsEnded || m_args[m_next] != name) return false;
  // "--out --size 8 8" lacks the file name rather than writing to a file
  // named "--size".
  size_t given = 0;
  while (given < values && m_next + 1 + given < m_args.size() && !IsLongOptionName(m_args[m_next + 1 + given])) {
    ++given;
  }
  // The missing value is tested first, so a failed take does not enter the name in m_given. The
  // insert runs for repeatable options too, which lets Given() see them.
  if (given < values) {
    Fail(std::string(name) + " needs " + what);
  } else if (!m_given.insert(name).second && !repeatable) {
    Fail(std::string(name) + " is given twice");
  } else {
    m_next += 1 + values;
  }
  // True even with a problem, so the parser does not go on to call the option unknown.
  return true;
}

bool ArgumentList::EndOfOptions() {
  if (Done() || m_optionsEnded || m_args[m_next] != "--") return false;
  m_optionsEnded = true;
  ++m_next;
  return true;
}

bool ArgumentList::Plain(std::string& value) {
  if (Done() || (!m_optionsEnded && IsOptionName(m_args[m_next]))) return false;
  value = m_args[m_next++];
  return true;
}

bool ArgumentList::Project(const std::string& command, std::string& path) {
  if (Plain(path)) return true;
  const std::string form = ": velquor " + command + " <project.vqg> ...";
  Fail((Done() ? "the project file is missing" : "the project file comes before the options") + form);
  return false;
}

bool ArgumentList::Subcommand(const std::string& command, const std::vector<std::string>& names,
                              std::string& chosen) {
  if (Plain(chosen)) {
    for (const std::string& name : names) {
      if (chosen == name) return true;
    }
    Fail(command + " " + chosen + " is no command");
    return false;
  }
  std::string choices;
  for (size_t i = 0; i < names.size(); ++i) {
    // Names a, b and c give "a, b or c"; two give "a or b".
    choices += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
  }
  Fail(choices + " is missing after " + command);
  return false;
}

void ArgumentList::RefuseNext() {
  if (Done()) return;
  const std::string& next = m_args[m_next];
  Fail(!m_optionsEnded && IsOptionName(next) ? "unknown option " + next : "one argument too many: " + next);
}

void ArgumentList::Fail(const std::string& problem) {
  if (m_problem.empty()) m_problem = problem;
}

int ArgumentList::Refuse(const char* usage) const {
  // No line end is added after the usage, so the text has to bring its own.
  std::fprintf(stderr, "velquor: %s\n%s", m_problem.c_str(), usage);
  return 2;
}
