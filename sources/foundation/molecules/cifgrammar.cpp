// CifParser's grammar: data blocks, loops and key-value items, and the
// hand-over of registered categories to their callbacks.
#include <algorithm>
#include <cctype>

#include "foundation/molecules/cifparser.h"

namespace {

std::string LowerCifName(std::string text) {
  // std::tolower is undefined for a negative char, so each byte is taken as unsigned char first.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Compares by position in the enumeration, so the keyword kinds have to stay together between
// DataBlock and StopKeyword.
bool IsKeyword(CifParser::TokenKind kind) {
  return kind >= CifParser::TokenKind::DataBlock && kind <= CifParser::TokenKind::StopKeyword;
}

}  // namespace

// Dependencies have to be registered first, so registration order doubles as an order in which
// each category follows what it depends on; ProcessDeferredCategories relies on that. Registering
// a known name again keeps the first callback.
void CifParser::RegisterCategory(const std::string& name, std::function<void()> callback,
                                 const std::vector<std::string>& dependencies) {
  const std::string lowerName = LowerCifName(name);
  std::vector<std::string> lowerDependencies;
  for (const std::string& dependency : dependencies) {
    std::string lowerDependency = LowerCifName(dependency);
    if (!IsRegistered(lowerDependency)) {
      throw std::logic_error("Reference to unregistered dependency '" + dependency +
                             "' in category '" + name + "'");
    }
    lowerDependencies.push_back(std::move(lowerDependency));
  }
  if (!callback) throw std::runtime_error("missing category callback");
  if (IsRegistered(lowerName)) return;
  m_order.push_back(lowerName);
  m_registrations.emplace(lowerName,
                          Registration{name, std::move(callback), std::move(lowerDependencies)});
}

bool CifParser::IsRegistered(const std::string& lowerName) const {
  return m_registrations.count(lowerName) != 0;
}

bool CifParser::AllRegisteredSeen() const {
  return std::all_of(m_order.begin(), m_order.end(),
                     [this](const std::string& name) { return m_seen.count(name) != 0; });
}

bool CifParser::HoldsBack(const std::string& category) const {
  const Registration& registration = m_registrations.at(category);
  return std::any_of(registration.dependencies.begin(), registration.dependencies.end(),
                     [this](const std::string& name) { return m_seen.count(name) == 0; });
}

// Returns a copy, which outlives m_tokenBuffer's next overwrite by a data name or a multi-line
// value.
std::string CifParser::TokenText() const {
  return m_tokenBuffered ? m_tokenBuffer : std::string(m_tokenStart, m_tokenEnd);
}

std::string CifParser::LongestRegisteredPrefix(const std::string& lowerTag) const {
  // Cuts at each '_' from the right: for atom_site_label it tries atom_site, then atom. A '_' in
  // first place ends the search, which also keeps cut - 1 from wrapping.
  for (size_t cut = lowerTag.rfind('_'); cut != std::string::npos && cut > 0;
       cut = lowerTag.rfind('_', cut - 1)) {
    std::string prefix = lowerTag.substr(0, cut);
    if (IsRegistered(prefix)) return prefix;
  }
  return {};
}

std::string CifParser::LoopCategoryOf(const std::string& tag) const {
  if (m_ddl2) return tag.substr(0, tag.find('.'));
  const std::string registered = LongestRegisteredPrefix(LowerCifName(tag));
  if (!registered.empty()) return tag.substr(0, registered.size());
  return tag.substr(0, tag.find('_'));
}

std::string CifParser::ItemCategoryOf(const std::string& tag) const {
  const std::string lowerTag = LowerCifName(tag);
  if (m_ddl2) return lowerTag.substr(0, lowerTag.find('.'));
  // Checking for the '_' after the prefix keeps whole words apart: within cell, cell_length_a
  // stays in cell, while cellulose_x does not.
  if (!m_category.empty() && lowerTag.size() > m_category.size() &&
      lowerTag.compare(0, m_category.size(), m_category) == 0 &&
      lowerTag[m_category.size()] == '_') {
    return m_category;
  }
  std::string registered = LongestRegisteredPrefix(lowerTag);
  if (!registered.empty()) return registered;
  return lowerTag.substr(0, lowerTag.find('_'));
}

// With oneCategory the walk ends after the first loop or run of items, which is how
// ProcessDeferredCategories re-reads one held-back category. ParseLoop and ParseItems return true
// to ask for that; otherwise they leave the next unhandled token current, so no NextToken follows
// them here.
void CifParser::ParseBody(bool oneCategory) {
  NextToken();
  while (m_kind != TokenKind::EndOfInput) {
    switch (m_kind) {
      case TokenKind::StartOfInput:
        throw MakeError("unexpected restart of input");
      case TokenKind::DataBlock:
        // Held-back categories belong to the block that is ending, so they run while m_seen and
        // m_blockName still describe it.
        ProcessDeferredCategories();
        m_seen.clear();
        m_blockName.assign(m_tokenStart, m_tokenEnd);
        OnDataBlock(m_blockName);
        if (m_stylized) {
          SkipToLineStart(true);
        } else {
          NextToken();
        }
        break;
      case TokenKind::GlobalKeyword:
        ProcessDeferredCategories();
        OnGlobal();
        NextToken();
        break;
      case TokenKind::SaveFrame:
        ProcessDeferredCategories();
        OnSaveFrame(std::string(m_tokenStart, m_tokenEnd));
        NextToken();
        break;
      case TokenKind::StopKeyword:
        throw MakeError("unexpected stop_ keyword");
      case TokenKind::DataValue:
        throw MakeError("unexpected data value");
      case TokenKind::LeftSquareBracket:
        throw MakeError("left square bracket is illegal outside of quotes in CIF 1.1");
      case TokenKind::RightSquareBracket:
        throw MakeError("right square bracket is illegal outside of quotes in CIF 1.1");
      case TokenKind::LoopKeyword:
        if (ParseLoop(oneCategory)) return;
        break;
      case TokenKind::DataName:
        if (ParseItems(oneCategory)) return;
        break;
      case TokenKind::EndOfInput:
        break;
    }
  }
  ProcessDeferredCategories();
}

bool CifParser::ParseLoop(bool oneCategory) {
  // Noted before NextToken moves on, so that a re-read starts at the loop_ keyword itself and
  // counts lines from there.
  const HeldBack loopStart{m_tokenStart, m_line};
  NextToken();
  if (m_kind != TokenKind::DataName) {
    throw MakeError(std::string("expected data name after loop_, not ") + KindName(m_kind));
  }
  const std::string firstTag = m_tokenBuffer;
  m_ddl2 = firstTag.find('.') != std::string::npos;
  m_loopCategory = LoopCategoryOf(firstTag);
  m_category = LowerCifName(m_loopCategory);
  const bool seenDDL1 = !m_ddl2 && m_seen.count(m_category) != 0;
  m_wanted = IsRegistered(m_category) && !seenDDL1;
  if (m_wanted && !oneCategory && HoldsBack(m_category)) {
    m_wanted = false;
    m_heldBack[m_category] = loopStart;
  }
  const char separator = m_ddl2 ? '.' : '_';
  size_t tags = 0;
  for (bool first = true; m_kind == TokenKind::DataName; first = false, ++tags) {
    const std::string& tag = m_tokenBuffer;
    const bool sameCategory = tag.size() > m_loopCategory.size() &&
                              tag.compare(0, m_loopCategory.size(), m_loopCategory) == 0 &&
                              tag[m_loopCategory.size()] == separator;
    if (!first && !sameCategory) throw MakeError("loop_ may only be for one category");
    if (m_wanted) {
      // The first tag is not checked for a separator. For a tag cell the category is cell too, and
      // size + 1 is 5, past the end; min makes it 4, which gives an empty column name instead of
      // letting substr throw.
      m_columns.push_back(LowerCifName(tag.substr(std::min(tag.size(), m_loopCategory.size() + 1))));
    }
    NextToken();
  }
  const bool handedOver = m_wanted;
  if (m_wanted) HandOver();
  m_category.clear();
  m_columns.clear();
  m_wanted = false;
  if (oneCategory) return true;
  if (m_stylized) {
    if (IsKeyword(m_kind)) return false;
    const bool someLeft = !AllRegisteredSeen();
    if (m_kind == TokenKind::DataName && someLeft) return false;
    // What is left of the table is jumped over line by line rather than token by token. Once each
    // registered category has been seen, data names are passed over too, and only a keyword at a
    // line start or the end of the input stops the skip.
    SkipToLineStart(someLeft);
    return false;
  }
  // A callback may have stopped part-way through the table, so the whole-row check applies only to
  // loops that were not handed over.
  SkipLoopValues(handedOver ? 0 : tags);
  return false;
}

void CifParser::SkipLoopValues(size_t columns) {
  size_t values = 0;
  // With 3 columns, 7 values leave a remainder of 1 and fail; no values at all pass.
  for (; m_kind == TokenKind::DataValue; ++values) NextToken();
  // A table nobody read still has whole rows in an undamaged file.
  if (columns != 0 && values % columns != 0) {
    throw MakeError(std::string("not enough data values, found ") + KindName(m_kind));
  }
}

bool CifParser::ParseItems(bool oneCategory) {
  m_values.clear();
  m_values.reserve(60);
  m_columns.clear();
  m_category.clear();
  m_wanted = false;
  m_ddl2 = m_tokenBuffer.find('.') != std::string::npos;
  for (;;) {
    const std::string tag = m_tokenBuffer;
    // m_tokenStart lies after the '_', so one step back gives the place from which the name can be
    // tokenized again.
    const char* tagStart = m_tokenStart - 1;
    const std::string category = ItemCategoryOf(tag);
    if (m_category.empty() || category != m_category) {
      if (!m_category.empty()) {
        if (m_wanted) HandOver();
        if (oneCategory) {
          m_category.clear();
          return true;
        }
      }
      m_category = category;
      m_wanted = IsRegistered(category);
      if (m_wanted && !oneCategory && HoldsBack(category)) {
        m_wanted = false;
        m_heldBack[category] = HeldBack{tagStart, m_line};
      }
    }
    if (m_wanted) m_columns.push_back(LowerCifName(tag.substr(std::min(tag.size(), category.size() + 1))));
    NextToken();
    if (m_kind != TokenKind::DataValue) {
      throw MakeError(std::string("expected data value after data name, not ") +
                      KindName(m_kind));
    }
    if (m_wanted) m_values.push_back(TokenText());
    NextToken();
    if (m_kind == TokenKind::DataName) continue;
    if (m_wanted) HandOver();
    m_category.clear();
    m_columns.clear();
    m_values.clear();
    m_wanted = false;
    if (oneCategory) return true;
    if (AllRegisteredSeen() && !IsKeyword(m_kind) && m_kind != TokenKind::EndOfInput) {
      SkipToLineStart(false);
    }
    return false;
  }
}

void CifParser::ProcessDeferredCategories() {
  if (m_heldBack.empty()) return;
  TokenState saved = SaveToken();
  std::map<std::string, HeldBack> taken;
  // Taking the map out leaves m_heldBack empty for the next block.
  taken.swap(m_heldBack);
  for (const std::string& name : m_order) {
    const auto held = taken.find(name);
    if (m_seen.count(name) != 0 || held == taken.end()) continue;
    m_position = held->second.position;
    m_line = held->second.line;
    // NextToken does nothing at EndOfInput, and that may be the current kind here, so another kind
    // is needed to make it read from the new position.
    m_kind = TokenKind::StartOfInput;
    // With oneCategory set nothing is held back again, so the callback runs even when a dependency
    // is absent from the block.
    ParseBody(true);
  }
  m_category.clear();
  m_columns.clear();
  m_values.clear();
  m_wanted = false;
  RestoreToken(std::move(saved));
}

void CifParser::HandOver() {
  // The category already counts as seen while its callback runs. m_category must still hold the
  // name for the lookup and is cleared only afterwards.
  m_seen.insert(m_category);
  m_firstRow = true;
  m_registrations.at(m_category).callback();
  m_firstRow = false;
  m_category.clear();
  m_columns.clear();
  m_values.clear();
  m_offsets.clear();
  m_wanted = false;
}
