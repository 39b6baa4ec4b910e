#pragma once
// CifParser: reads text in the CIF 1.1 syntax (the syntax of PDBx/mmCIF
// structure files) and hands the categories registered with it to their
// callbacks. A callback reads its category with GetColumn and ParseRow;
// values reach the column handlers as pointers into the text (the file is
// read whole, with a terminating NUL), not as copies.
//
// Categories: registered with a callback and the categories they depend
// on; a category met before its dependencies in a data block is held back
// and parsed again, from its saved position, at the end of the block.
// Stylized files (audit_conform naming "mmcif_pdbx.dic" above version 4, or
// audit_syntax's case-sensitive flag) let the grammar skip unwanted data
// by looking at the first character of each line, and their fixed-width
// tables (atom_site and atom_site_anisotrop, or audit_syntax's list) are
// sliced at the column offsets of their first row. A fixed-width row is
// only sliced when it ends where the first row ended and its columns start
// after blanks; the first line that does not (a comment, a blank line, a
// keyword, a data name or a row of another layout) ends the slicing, and
// the rest of the table is tokenised.
//
// Failures are exceptions: syntax and row errors std::runtime_error "<what>
// near line <n>", file errors "<context>: <system message>", registration
// errors without a line; a file holding a NUL byte is refused before
// parsing ("NUL byte (binary data) near line <n>"). An exception from a
// callback passes unchanged.
// After any exception the parse is over; what the callbacks built stays.
//
// Threads: one parse at a time per object, on the calling thread.
#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class CifParser {
 public:
  enum class TokenKind : int {
    StartOfInput = 0,
    DataBlock = 1,
    GlobalKeyword = 2,
    LoopKeyword = 3,
    SaveFrame = 4,
    StopKeyword = 5,
    DataName = 6,
    DataValue = 7,
    LeftSquareBracket = 8,
    RightSquareBracket = 9,
    EndOfInput = 10,
  };
  // The kind's name in error messages.
  static const char* KindName(TokenKind kind);

  // One wanted column of a callback. A start handler gets the value's first
  // character (the value is not terminated: it stops at the first character
  // that cannot belong to it); a range handler gets its start and end.
  struct ColumnHandler {
    int column = -1;  // from GetColumn; -1 for an absent column
    bool range = false;
    std::function<void(const char*)> start;
    std::function<void(const char*, const char*)> rangeHandler;
  };

  CifParser();
  virtual ~CifParser();
  CifParser(const CifParser&) = delete;
  CifParser& operator=(const CifParser&) = delete;

  // Reads the file at the UTF-8 path and parses it.
  void ParseFile(const std::string& path);
  // Parses a NUL-terminated text.
  void ParseText(const char* text);
  int64_t GetBytesConsumed() const { return m_position - m_inputStart; }
  // "<message> near line <line>"; line 0 is the current line.
  std::runtime_error MakeError(const std::string& message, int64_t line = 0) const;

  // Names and dependencies compare in lower case; dependencies must be
  // registered first. A name registered again keeps its first entry.
  void RegisterCategory(const std::string& name, std::function<void()> callback,
                        const std::vector<std::string>& dependencies = {});
  // audit_conform and audit_syntax, which switch the stylized mode.
  void RegisterPdbxCategories();
  void AddFixedWidthCategory(const std::string& name);

  // Inside a callback: the index of a column of the current category;
  // -1 for an absent one unless `required` ("Missing column '<name>'").
  int GetColumn(const std::string& name, bool required);
  // Inside a callback: hands the next row to the handlers (sorted by column
  // on the first call); false when no row is left.
  bool ParseRow(std::vector<ColumnHandler>& handlers);

 protected:
  virtual void OnDataBlock(const std::string& name);
  virtual void OnSaveFrame(const std::string& name);
  virtual void OnGlobal();
  virtual void OnReset();
  virtual void OnFinished();

  void NextToken();
  // Moves to the next line that starts with a keyword, or with a data name
  // when `dataNames`, and makes it the current token.
  void SkipToLineStart(bool dataNames);

 private:
  struct Registration {
    std::string name;
    std::function<void()> callback;
    std::vector<std::string> dependencies;
  };
  struct HeldBack {
    const char* position = nullptr;
    int64_t line = 0;
  };
  // Everything the tokenizer needs to come back to a token.
  struct TokenState {
    const char* position = nullptr;
    int64_t line = 1;
    TokenKind kind = TokenKind::StartOfInput;
    const char* start = nullptr;
    const char* end = nullptr;
    bool quoted = false;
    bool buffered = false;
    std::string buffer;
  };

  void Reset();
  // Tokenizer pieces.
  void SkipWhitespace();
  void ReadQuoted(char quote);
  void ReadMultiline();
  void ReadWord();
  void SetToken(TokenKind kind, const char* start, const char* end);
  void SkipMultilineAtLineStart();
  bool KeywordAtLineStart(bool dataNames);
  void SkipRestOfLine();
  TokenState SaveToken() const;
  void RestoreToken(TokenState state);

  // Grammar.
  void ParseBody(bool oneCategory);
  // Each returns true when a one-category body is done.
  bool ParseLoop(bool oneCategory);
  bool ParseItems(bool oneCategory);
  // Skips the values left in a loop; a loop of `columns` (0: not counted,
  // as after a callback that read some of its rows) must end on a row's end.
  void SkipLoopValues(size_t columns);
  void ProcessDeferredCategories();
  void HandOver();
  bool IsRegistered(const std::string& lowerName) const;
  bool AllRegisteredSeen() const;
  bool HoldsBack(const std::string& category) const;
  std::string LoopCategoryOf(const std::string& tag) const;
  std::string ItemCategoryOf(const std::string& tag) const;
  std::string LongestRegisteredPrefix(const std::string& lowerTag) const;
  std::string TokenText() const;

  // Rows.
  void ComputeFixedWidthColumns();
  bool FixedWidthRowFits(const char* rowBegin) const;
  void SliceFixedWidthRow(std::vector<ColumnHandler>& handlers, size_t first);
  void SkipTokenisedRow();
  void FinishFixedWidthRow(const char* rowBegin);
  void ReadAuditConform();
  void ReadAuditSyntax();

  // Lexical state.
  const char* m_inputStart = nullptr;
  const char* m_position = nullptr;
  int64_t m_line = 1;
  bool m_parsing = false;
  std::string m_blockName;
  bool m_wanted = false;
  TokenKind m_kind = TokenKind::StartOfInput;
  const char* m_tokenStart = nullptr;
  const char* m_tokenEnd = nullptr;
  bool m_tokenQuoted = false;
  bool m_tokenBuffered = false;  // a multi-line value, in m_tokenBuffer
  std::string m_tokenBuffer;

  // Registrations, for the object's life.
  std::unordered_map<std::string, Registration> m_registrations;
  std::vector<std::string> m_order;

  // Category state.
  std::string m_category;
  std::string m_loopCategory;
  bool m_ddl2 = false;
  std::vector<std::string> m_columns;
  std::vector<std::string> m_values;
  bool m_firstRow = false;
  bool m_stylized = false;
  std::unordered_set<std::string> m_seen;
  std::map<std::string, HeldBack> m_heldBack;

  // Row state.
  std::vector<int> m_offsets;
  std::unordered_set<std::string> m_fixedWidth;
};
