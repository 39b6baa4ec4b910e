#pragma once
// HocImporter: reads NEURON hoc morphology files of the layout the hoc
// writer produces (and hand-written files of the same shape) into skeleton
// vertices and edges. Not an interpreter: each line of code (LF, CR LF or
// a lone CR ending it) is matched against a few patterns and everything
// else is ignored.
//
//   "<name>.append()"          first on its line: the type of the next
//                              section: the hoc name
//                              looked up in "swcTypes", as written there
//                              or as HocListName writes it, or the number
//                              of "Unknown<number>"; a name it lacks gets
//                              the next free number. After "forall",
//                              "forsec" or a section's name it types none
//   "connect child(0), parent(x)", or "parent connect child(0), x" as
//   NEURON's importer writes it
//                              anywhere in the file: the child's parent is
//                              the section of the same file so named
//                              ("sections[j]", "soma", "dend[2]"); its
//                              start joins the parent's point nearest x
//                              (0 to 1) along the parent's length, as
//                              NEURON places it (HocJoints)
//   "for i = a, b connect dend[i](0), parent(x)"
//                              as NEURON's cell builder writes it (the
//                              parent "soma", "axon[2]", "dend[i+1]" or
//                              "dend[i-1]"): the connect of each section
//                              dend[a] to dend[b] of those "create" made.
//                              A connect of another form is left out with
//                              a warning
//   "create soma, dend[4]"     the sections and arrays (over lines ended
//                              by a backslash): a bare "dend" is dend[0];
//                              a connect may name a created section that
//                              no block gives points, and a section
//                              joined to one without points stays a root
//                              with a warning (HocJoints)
//   "NAME {" ... "}"           a section's block (NAME a section as above,
//                              alone before its brace), ending at its own
//                              "}" as hoc nests braces, on the same line or
//                              a later one. A block may hold braces of
//                              hoc's code (after "proc", "for", "if", ...,
//                              which keep the section around them) and
//                              other sections' blocks; a block after any
//                              other words ("forall", "forsec", "dend[i]")
//                              is of sections the reader cannot name
//   "pt3dadd(x, y, z, d)"      one point of radius d / 2 (reals may use
//                              exponents) of the section of the innermost
//                              block, or of the one named before it on its
//                              line ("dend[2] pt3dadd(...)"), or outside
//                              any block of the one "access" named last;
//                              left out, with a warning, in a block of
//                              unnamed sections.
//                              "pt3dclear()" drops the points before it,
//                              and comments and strings are no code
//                              (HocCodeLines). A first
//                              point where the section joins its parent
//                              (NEURON's convention) is the parent's
//                              point, and no vertex. A section without an
//                              "append" line before its first block takes
//                              the type its own name has in "swcTypes" (a
//                              "dend" block, a dendrite), else 0. A block
//                              naming a section read before goes on with
//                              its points and keeps its type, as NEURON
//                              does
//
// Points are numbered 0, 1, ... over all files of one Parse. The sections
// of all files end up in reverse order, so the last file's come first.
//
// Connects are read from lines of at most 4096 characters; a longer
// line's are left out with a warning.
//
// Failures: a file that cannot be opened, one without any point, a number
// out of range, braces that do not pair (a "{" the file's end leaves open,
// a "}" closing no block) or a pt3dadd call that is not four numbers (cut,
// damaged, or computed: "pt3dadd($1, ...)") stops Parse with false and one
// log line naming the file (and the line); the target is not touched then. Thread: the caller's; one import per
// importer.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "neuronhoc/hocjoints.h"
#include "neuronhoc/hocsection.h"
#include "swcmanager/swcgraph.h"

class HocImporter {
 public:
  // `target` (not owned) receives the vertices and edges of Build.
  explicit HocImporter(SWCP::Graph* target);

  // Parse, then Build when it succeeded.
  bool Import(const std::vector<std::string>& paths);
  bool Parse(const std::vector<std::string>& paths);
  // Replaces the target's vertices and edges (its roots and comments stay)
  // with the sections' points, each joined to the one before it and a
  // section's first point to its parent's point where it joins.
  void Build();
  // The section number of every point id.
  std::map<int64_t, int32_t> GetSectionMapping() const;
  const std::vector<std::shared_ptr<HocSection>>& GetSections() const { return m_sections; }

 private:
  // What an open brace opened: a section's block, a brace of hoc's own
  // code (a procedure, loop or condition) that keeps the section around it,
  // or a block of sections the reader cannot name ("forall", "dend[i]"),
  // whose points it leaves out.
  struct OpenBrace {
    enum class Kind { Section, Code, Unnamed };
    Kind kind = Kind::Code;
    HocSection* section = nullptr;
    size_t line = 0;
  };
  struct FileState {
    std::string path;
    int32_t type = 0;
    // Whether an "append" line gave the next section's type.
    bool typeRead = false;
    std::vector<HocConnect> connects;
    // The sections read so far by the name they are referred to by.
    HocJoints::NamedSections named;
    // The size of each array "create" made.
    std::map<std::string, int32_t> arrays;
    // The sections "create" made that are no arrays.
    std::set<std::string> created;
    // The connects loops made so far.
    size_t loopConnects = 0;
    // The braces open at the line read, the innermost last.
    std::vector<OpenBrace> braces;
    // The section "access" named last ("" before any), and that section
    // once a statement has added to it.
    std::string accessed;
    HocSection* accessedSection = nullptr;
    // The pt3dadd points of no section the reader can name, and the line
    // of the first.
    size_t pointsLeftOut = 0;
    size_t firstPointLeftOut = 0;
  };
  bool ParseFile(const std::string& path);
  // The connects of a line, which the patterns read.
  void ReadPatternLine(const std::string& line, size_t lineNumber, FileState& state);
  void ReadTypeLine(const std::string& line, FileState& state);
  static void ReadCreateLine(const std::vector<std::string>& lines, size_t index, FileState& state);
  static std::string SectionName(const std::string& name, const std::string& index, const FileState& state);
  // Whether "create" made the section so named ("soma", "dend[2]").
  static bool IsCreated(const std::string& name, const FileState& state);
  // Gives the sections a connect names that "create" made and no block
  // read an empty section each, for the joints to find.
  static void AddBlocklessSections(FileState& state);
  static void ReadConnectLine(const std::string& line, size_t lineNumber, FileState& state);
  static void AddConnectLoop(const std::vector<std::string>& loop, size_t lineNumber, FileState& state);
  static void AddConnect(const std::string& child, const std::string& parent, const std::string& position,
                         size_t lineNumber, FileState& state);
  static void ReadAccessLine(const std::string& line, FileState& state);
  void ReadCodeLine(const std::string& line, size_t lineNumber, FileState& state);
  void OpenBlock(std::string_view head, size_t lineNumber, FileState& state);
  HocSection* CurrentSection(size_t lineNumber, FileState& state);
  // The section a statement after `before` adds to; null for none.
  HocSection* TargetSection(std::string_view before, size_t lineNumber, FileState& state);
  void ReadStatements(std::string_view code, size_t lineNumber, FileState& state);
  // The section so named, made when the file has not named it before; it
  // takes the type of an "append" line before it while it has no points.
  HocSection& SectionNamed(const std::string& name, const std::string& index, size_t lineNumber, FileState& state);
  // Numbers the points of the sections from `first` on.
  void NumberPoints(size_t first);
  int32_t TypeOfName(const std::string& name);
  // The type of a name "swcTypes" knows; none for another.
  std::optional<int32_t> KnownType(const std::string& name) const;

  SWCP::Graph* m_target;
  std::map<std::string, int32_t> m_typeTable;
  std::vector<std::shared_ptr<HocSection>> m_sections;
  // The point id each child section's start joins.
  std::map<const HocSection*, int64_t> m_jointIds;
  int64_t m_pointCounter = 0;
};
