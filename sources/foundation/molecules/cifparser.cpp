/*
 * Loads CIF text, splits it into tokens and runs one parse from start to finish. ParseFile reads a
 * whole file into memory and passes it to ParseText, which resets the state, lets ParseBody pull
 * tokens and ends with OnFinished. NextToken leaves its result in m_kind and a pair of pointers
 * into the input or m_tokenBuffer, so the input must outlive the parse and end in a NUL.
 * SkipToLineStart moves on by whole lines instead. Both advance m_position and m_line together,
 * which keeps the line numbers in errors right.
 */
#include "foundation/molecules/cifparser.h"

#include <cstring>
#include <memory>
#include <system_error>

#include "nqframework/nqfilesystem/nqstorage.h"
#include "nqframework/nqfilesystem/nqstoragefile.h"

namespace {

bool IsCifWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// Quotes, brackets and '#' inside a word belong to it, since NextToken looks for them only where a
// token starts: O5' is one word.
bool IsWordCharacter(char c) { return c != '\0' && !IsCifWhitespace(c); }
bool IsLineEnd(char c) { return c == '\n' || c == '\r' || c == '\0'; }

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(const char* text, size_t length, const char* word) {
  if (std::strlen(word) != length) return false;
  for (size_t i = 0; i < length; ++i) {
    if (LowerAscii(text[i]) != word[i]) return false;
  }
  return true;
}

bool StartsIgnoringCase(const char* text, size_t length, const char* word) {
  const size_t wordLength = std::strlen(word);
  return length >= wordLength && EqualsIgnoringCase(text, wordLength, word);
}

// The context and the system's text for the storage's last failure.
[[noreturn]] void ThrowSystemError(int errorNumber, const char* context) {
  const std::string reason = errorNumber != 0 ? std::system_category().message(errorNumber)
                                              : NQ::Storage::LastError();
  throw std::runtime_error(std::string(context) + ": " + reason);
}

// The line, counted as the tokenizer counts them (LF, CR LF or a lone CR),
// that holds text[offset].
int64_t LineAt(const std::string& text, size_t offset) {
  int64_t line = 1;
  for (size_t i = 0; i < offset; ++i) {
    // In CR LF only the LF counts. i + 1 is at most offset, so the look-ahead stays inside the
    // string.
    if (text[i] == '\n' || (text[i] == '\r' && text[i + 1] != '\n')) ++line;
  }
  return line;
}

}  // namespace

const char* CifParser::KindName(TokenKind kind) {
  static const char* const kNames[] = {"Start of input",
                                       "data_ block",
                                       "global_ keyword",
                                       "loop_ keyword",
                                       "save_ frame",
                                       "stop_ keyword",
                                       "data name",
                                       "data value",
                                       "unquoted left square bracket",
                                       "unquoted right square bracket",
                                       "End of input"};
  return kNames[static_cast<int>(kind)];
}

CifParser::CifParser() { Reset(); }

CifParser::~CifParser() = default;

void CifParser::OnDataBlock(const std::string&) {}
// A save_ frame or global_ fails the parse unless a derived class overrides these two.
void CifParser::OnSaveFrame(const std::string&) { throw MakeError("unexpected save_ keyword"); }
void CifParser::OnGlobal() { throw MakeError("unexpected global_ keyword"); }
void CifParser::OnReset() {}
void CifParser::OnFinished() {}

// A line of 0 stands for the current one. Multi-line values pass their opening line, because
// m_line has moved on by the time the error is found.
std::runtime_error CifParser::MakeError(const std::string& message, int64_t line) const {
  return std::runtime_error(message + " near line " + std::to_string(line != 0 ? line : m_line));
}

void CifParser::ParseFile(const std::string& path) {
  std::unique_ptr<NQ::StorageFile> file =
      NQ::Storage::Current().Open(NQ::Storage::path(path), NQ::Storage::OpenMode::kRead);
  if (!file) ThrowSystemError(NQ::Storage::LastErrorNumber(), "opening file for reading");
  // The tokenizer stops only at a NUL: the string's terminator follows the
  // last byte read, whatever the file's size.
  std::string text(file->Size(), '\0');
  if (!text.empty() && !file->ReadAt(0, text.data(), text.size())) {
    ThrowSystemError(NQ::Storage::LastErrorNumber(), "reading file");
  }
  // A byte-order mark some editors begin a text with comes before the
  // first data block, not in it.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  // The tokenizer would take a NUL for the end of the input and quietly
  // drop the rest: a text file holding one is damaged (a block never
  // written, binary data).
  if (const size_t nul = text.find('\0'); nul != std::string::npos) {
    throw std::runtime_error("NUL byte (binary data) near line " + std::to_string(LineAt(text, nul)));
  }
  ParseText(text.c_str());
}

void CifParser::ParseText(const char* text) {
  // Catches a callback that starts a parse on the same object, before anything of the running one
  // is changed.
  if (m_parsing) throw MakeError("Already parsing");
  // Reset starts m_position from m_inputStart and clears m_parsing, so the first is set before it
  // and the second after.
  m_inputStart = text;
  Reset();
  m_parsing = true;
  try {
    if (std::strncmp(text, "#\\#CIF_", 7) == 0) {
      SkipRestOfLine();
    }
    ParseBody(false);
  } catch (...) {
    // Without this, a failed parse would leave the object refusing each later one with "Already
    // parsing".
    m_parsing = false;
    throw;
  }
  m_parsing = false;
  OnFinished();
}

// Registrations are kept, so one set serves several parses. OnReset comes last, so that settings
// it makes, m_stylized for example, are not wiped; the same settings made before ParseText are
// lost.
void CifParser::Reset() {
  m_parsing = false;
  m_stylized = false;
  m_fixedWidth.clear();
  m_blockName.clear();
  m_category.clear();
  m_loopCategory.clear();
  m_columns.clear();
  m_values.clear();
  m_firstRow = false;
  m_offsets.clear();
  m_seen.clear();
  m_heldBack.clear();
  m_kind = TokenKind::StartOfInput;
  m_tokenStart = m_tokenEnd = nullptr;
  m_tokenQuoted = m_tokenBuffered = false;
  m_position = m_inputStart;
  m_line = 1;
  m_wanted = false;
  OnReset();
}

void CifParser::SetToken(TokenKind kind, const char* start, const char* end) {
  m_kind = kind;
  m_tokenStart = start;
  m_tokenEnd = end;
  m_tokenQuoted = false;
  m_tokenBuffered = false;
}

void CifParser::SkipWhitespace() {
  for (;;) {
    const char c = *m_position;
    if (c == '\n') {
      ++m_line;
    } else if (c == '\r') {
      ++m_line;
      if (m_position[1] == '\n') ++m_position;
    } else if (c != ' ' && c != '\t') {
      return;
    }
    ++m_position;
  }
}

void CifParser::SkipRestOfLine() {
  while (!IsLineEnd(*m_position)) ++m_position;
}

void CifParser::NextToken() {
  if (m_kind == TokenKind::EndOfInput) return;
  for (;;) {
    SkipWhitespace();
    const char c = *m_position;
    if (c == '\0') {
      SetToken(TokenKind::EndOfInput, m_position, m_position);
    } else if (c == '"' || c == '\'') {
      ReadQuoted(c);
    } else if (c == '#') {
      SkipRestOfLine();
      continue;
    } else if (c == ';' && (m_position == m_inputStart || IsLineEnd(m_position[-1]))) {
      // Only a ';' in the first column opens a multi-line value; elsewhere it begins an ordinary
      // word. The test for m_inputStart comes first because there is no character before it to
      // look at.
      ReadMultiline();
    } else if (c == '[' || c == ']') {
      SetToken(c == '[' ? TokenKind::LeftSquareBracket : TokenKind::RightSquareBracket,
               m_position, m_position + 1);
      ++m_position;
    } else {
      ReadWord();
    }
    return;
  }
}

void CifParser::ReadQuoted(char quote) {
  const char* start = m_position + 1;
  const char* at = start;
  for (;; ++at) {
    if (IsLineEnd(*at)) throw MakeError("unterminated string");
    // A quote closes the value only when a blank or line break follows, so 'a'b' reads as a'b.
    if (*at == quote && IsCifWhitespace(at[1])) break;
  }
  SetToken(TokenKind::DataValue, start, at);
  m_tokenQuoted = true;
  m_position = at + 1;
}

void CifParser::ReadMultiline() {
  const int64_t openingLine = m_line;
  if (m_blockName.empty()) throw MakeError("string outside of data block", openingLine);
  m_tokenBuffer.clear();
  const char* at = m_position + 1;
  for (bool firstLine = true;; firstLine = false) {
    const char* lineStart = at;
    while (!IsLineEnd(*at)) ++at;
    // The text is stored only for a wanted category; otherwise the token comes out empty, though
    // it still counts as a value. Lines are joined with a plain LF whatever the file uses, and the
    // break before the closing ';' is left out: the lines ";one", "two" and ";" give "one", LF,
    // "two".
    if (m_wanted) {
      if (!firstLine) m_tokenBuffer.push_back('\n');
      m_tokenBuffer.append(lineStart, at);
    }
    if (*at == '\0') {
      m_position = at;
      SetToken(TokenKind::EndOfInput, at, at);
      throw MakeError("incomplete multiline data value", openingLine);
    }
    if (*at == '\r' && at[1] == '\n') ++at;
    ++at;
    ++m_line;
    if (*at == ';') break;
  }
  m_position = at + 1;
  // Taken only once the text is complete, since appending may move the buffer's storage.
  SetToken(TokenKind::DataValue, m_tokenBuffer.data(), m_tokenBuffer.data() + m_tokenBuffer.size());
  m_tokenBuffered = true;
}

void CifParser::ReadWord() {
  const char* start = m_position;
  const char* end = start;
  while (IsWordCharacter(*end)) ++end;
  m_position = end;
  const size_t length = static_cast<size_t>(end - start);
  switch (*start) {
    case '_':
      SetToken(TokenKind::DataName, start + 1, end);
      // ParseLoop and ParseItems read the name from here. m_tokenBuffered stays false, because the
      // token's pointers go into the input.
      m_tokenBuffer.assign(start + 1, end);
      return;
    case 'd':
    case 'D':
      // data_ and save_ carry a name, so a matching prefix is enough: data_1ABC gives 1ABC. The
      // other keywords must match as a whole, so loop_x is a plain value.
      if (StartsIgnoringCase(start, length, "data_")) {
        SetToken(TokenKind::DataBlock, start + 5, end);
        return;
      }
      break;
    case 'g':
    case 'G':
      if (EqualsIgnoringCase(start, length, "global_")) {
        SetToken(TokenKind::GlobalKeyword, start, end);
        return;
      }
      break;
    case 'l':
    case 'L':
      if (EqualsIgnoringCase(start, length, "loop_")) {
        SetToken(TokenKind::LoopKeyword, start, end);
        return;
      }
      break;
    case 's':
    case 'S':
      if (StartsIgnoringCase(start, length, "save_")) {
        SetToken(TokenKind::SaveFrame, start + 5, end);
        return;
      }
      if (EqualsIgnoringCase(start, length, "stop_")) {
        SetToken(TokenKind::StopKeyword, start, end);
        return;
      }
      break;
    default:
      break;
  }
  SetToken(TokenKind::DataValue, start, end);
}

void CifParser::SkipMultilineAtLineStart() {
  const int64_t openingLine = m_line;
  for (;;) {
    SkipRestOfLine();
    if (*m_position == '\0') throw MakeError("incomplete multiline data value", openingLine);
    if (*m_position == '\r' && m_position[1] == '\n') ++m_position;
    ++m_position;
    ++m_line;
    // Leaves m_position on the closing ';'. The caller goes on by skipping the rest of that line,
    // so it is not taken for a new opening.
    if (*m_position == ';' && IsLineEnd(m_position[1])) return;
  }
}

// False leaves m_position at the line's start, for the caller to skip. Names are passed over as
// ordinary lines unless dataNames is set.
bool CifParser::KeywordAtLineStart(bool dataNames) {
  const char* start = m_position;
  const char* end = start;
  while (IsWordCharacter(*end)) ++end;
  const size_t length = static_cast<size_t>(end - start);
  TokenKind kind = TokenKind::StartOfInput;
  const char* tokenStart = start;
  if (*start == '_' && dataNames) {
    kind = TokenKind::DataName;
    tokenStart = start + 1;
    m_tokenBuffer.assign(start + 1, end);
  } else if (std::strncmp(start, "data_", 5) == 0) {
    kind = TokenKind::DataBlock;
    tokenStart = start + 5;
  } else if (length == 7 && std::strncmp(start, "global_", 7) == 0) {
    kind = TokenKind::GlobalKeyword;
  } else if (length == 5 && std::strncmp(start, "loop_", 5) == 0) {
    kind = TokenKind::LoopKeyword;
  } else if (std::strncmp(start, "save_", 5) == 0) {
    kind = TokenKind::SaveFrame;
    tokenStart = start + 5;
  } else if (length == 5 && std::strncmp(start, "stop_", 5) == 0) {
    kind = TokenKind::StopKeyword;
  } else {
    return false;
  }
  SetToken(kind, tokenStart, end);
  m_position = end;
  return true;
}

// Begins by dropping the rest of the current line, so a keyword there goes unnoticed. m_position
// must not be inside a multi-line value, or its text lines would be examined for keywords.
void CifParser::SkipToLineStart(bool dataNames) {
  for (;;) {
    SkipRestOfLine();
    if (*m_position == '\0') {
      SetToken(TokenKind::EndOfInput, m_position, m_position);
      return;
    }
    if (*m_position == '\r' && m_position[1] == '\n') ++m_position;
    ++m_position;
    ++m_line;
    const char c = *m_position;
    if (c == '\0') {
      SetToken(TokenKind::EndOfInput, m_position, m_position);
      return;
    }
    if (c == ';') {
      SkipMultilineAtLineStart();
    } else if (KeywordAtLineStart(dataNames)) {
      return;
    }
  }
}

CifParser::TokenState CifParser::SaveToken() const {
  return TokenState{m_position,    m_line,         m_kind,         m_tokenStart,
                    m_tokenEnd,    m_tokenQuoted,  m_tokenBuffered, m_tokenBuffer};
}

void CifParser::RestoreToken(TokenState state) {
  m_position = state.position;
  m_line = state.line;
  m_kind = state.kind;
  m_tokenQuoted = state.quoted;
  m_tokenBuffered = state.buffered;
  m_tokenBuffer = std::move(state.buffer);
  // A buffered token's saved pointers refer to the buffer as it was; its text may have moved or
  // been overwritten since, so they are taken anew from the restored buffer.
  if (state.buffered) {
    m_tokenStart = m_tokenBuffer.data();
    m_tokenEnd = m_tokenBuffer.data() + m_tokenBuffer.size();
  } else {
    m_tokenStart = state.start;
    m_tokenEnd = state.end;
  }
}
