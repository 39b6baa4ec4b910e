#pragma once
// ArgumentList: the arguments after a command's name, taken front to back
// by that command's parser, which says what is wrong with them in one line:
// an option it does not know, one without its value, one with a value
// given twice (a flag may be repeated), a value it refuses, an argument
// missing or one too many. The first problem found
// is the one kept; once there is one, nothing more is taken. Main thread.
#include <set>
#include <string>
#include <vector>

class ArgumentList {
 public:
  ArgumentList(int argc, char** argv);

  // Every argument taken, or a problem found.
  bool Done() const { return !m_problem.empty() || m_next >= m_args.size(); }

  // Each takes the next argument when it is what it asks for, and says so.
  // An option there but without its values, or given before, is still
  // "taken" (true), with the problem recorded and its values left as they
  // were.
  // The option `name` without a value.
  bool Flag(const char* name);
  // The option `name` and its value; `what` names the value in the
  // problem when it is missing ("--out needs a file name").
  bool Option(const char* name, const char* what, std::string& value);
  // An option that may be given more than once, each time with a value of
  // its own ("--library nd2=A --library olympus=B").
  bool RepeatedOption(const char* name, const char* what, std::string& value);
  // The option `name` and its two values ("--size needs a width and a height").
  bool Option(const char* name, const char* what, std::string& first, std::string& second);
  // "--": every argument after it is plain, one starting with '-' too.
  bool EndOfOptions();
  // An argument that is no option.
  bool Plain(std::string& value);
  // The project file a command works on, which comes before its options:
  // `command` names the command in the problem ("mesh import").
  bool Project(const std::string& command, std::string& path);
  // One of the words `names` after `command` ("import" after "swc").
  bool Subcommand(const std::string& command, const std::vector<std::string>& names, std::string& chosen);
  // The next argument is none of those the parser takes.
  void RefuseNext();

  // Whether the option `name` was taken.
  bool Given(const char* name) const { return m_given.count(name) != 0; }

  // Records `problem` unless one was found before.
  void Fail(const std::string& problem);
  const std::string& Problem() const { return m_problem; }
  // Prints the problem, then `usage`, on standard error; the usage exit code, 2.
  int Refuse(const char* usage) const;

 private:
  // Takes option `name` and `values` values after it; one given before is
  // refused unless `repeatable`.
  bool TakeOption(const char* name, size_t values, const char* what, bool repeatable);
  // TakeOption of one value, into `value`.
  bool TakeValue(const char* name, const char* what, std::string& value, bool repeatable);

  std::vector<std::string> m_args;
  size_t m_next = 0;
  bool m_optionsEnded = false;
  std::set<std::string> m_given;
  std::string m_problem;
};
