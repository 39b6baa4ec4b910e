/*
 * Expands a grammar by recursive descent. Rule bodies are first cut out as raw text, then parsed
 * from the public rule down, where each step returns the list of forms its text can produce
 * instead of a tree. Alternatives append their lists, sequences multiply them, and a reference
 * goes back into Rule, which answers from the samples, then from finished expansions, then from
 * the body. The parsing methods share one cursor, `at`, and each leaves it just past what it
 * consumed.
 */
#include "support/grammarforms.h"

#include <cctype>
#include <stdexcept>

namespace testing_support {

namespace {

using Forms = std::vector<GrammarForm>;

// An empty side adds no space, so an optional part left out does not show as a double or trailing
// blank.
std::string Joined(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return a + " " + b;
}

// Every form of `a` followed by every form of `b`.
Forms Product(const Forms& a, const Forms& b) {
  // "(a | b) [c]" multiplies 2 forms by 2 into "a c", "a", "b c" and "b".
  Forms out;
  out.reserve(a.size() * b.size());
  for (const GrammarForm& first : a)
    for (const GrammarForm& second : b) {
      GrammarForm form{Joined(first.text, second.text), first.tags};
      form.tags.insert(form.tags.end(), second.tags.begin(), second.tags.end());
      out.push_back(std::move(form));
    }
  return out;
}

class Expander {
 public:
  Expander(const std::string& grammar, const std::map<std::string, std::vector<std::string>>& samples)
      : m_samples(samples) {
    ReadRules(WithoutComments(grammar));
  }

  Forms Public() {
    if (m_public.empty()) throw std::runtime_error("the grammar has no public rule");
    return Rule(m_public);
  }

 private:
  static std::string WithoutComments(const std::string& text) {
    std::string out;
    for (size_t at = 0; at < text.size();) {
      if (text.compare(at, 2, "//") == 0) {
        // Stops on the newline, not after it, so the line break stays in the text; ReadRules looks
        // for it to find where a rule's line begins.
        at = text.find('\n', at);
        if (at == std::string::npos) break;
        continue;
      }
      out += text[at++];
    }
    return out;
  }

  void ReadRules(const std::string& text) {
    size_t at = 0;
    while ((at = text.find('<', at)) != std::string::npos) {
      // Searching from npos gives npos again, so one check after the three searches covers them
      // all.
      const size_t nameEnd = text.find('>', at);
      const size_t equals = text.find('=', nameEnd);
      const size_t end = text.find(';', equals);
      if (nameEnd == std::string::npos || equals == std::string::npos || end == std::string::npos)
        throw std::runtime_error("unfinished rule");
      const std::string name = text.substr(at + 1, nameEnd - at - 1);
      const size_t lineStart = text.rfind('\n', at);
      if (text.substr(lineStart == std::string::npos ? 0 : lineStart, at - lineStart).find("public") !=
          std::string::npos)
        m_public = name;
      m_bodies[name] = text.substr(equals + 1, end - equals - 1);
      // Going on behind the semicolon keeps references inside a body from being read as new rules.
      at = end + 1;
    }
  }

  Forms Rule(const std::string& name) {
    // Samples win over the grammar's own body, even if there is none, and their forms carry no
    // tags.
    if (const auto sample = m_samples.find(name); sample != m_samples.end()) {
      Forms forms;
      for (const std::string& phrase : sample->second) forms.push_back({phrase, {}});
      return forms;
    }
    // A result is stored only after its whole body is expanded, so rules must not refer to
    // themselves, directly or through others.
    if (const auto done = m_expanded.find(name); done != m_expanded.end()) return done->second;
    const auto body = m_bodies.find(name);
    if (body == m_bodies.end()) throw std::runtime_error("no rule <" + name + ">");
    const std::string& text = body->second;
    size_t at = 0;
    Forms forms = Alternatives(text, at);
    // Alternatives also stops at a closing bracket; text left over here means one that nothing
    // opened.
    if (at != text.size()) throw std::runtime_error("unbalanced brackets in <" + name + ">");
    return m_expanded[name] = forms;
  }

  static void SkipSpaces(const std::string& text, size_t& at) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  }

  // Alternatives up to a closing bracket or the end.
  Forms Alternatives(const std::string& text, size_t& at) {
    Forms all;
    for (;;) {
      Forms sequence = Sequence(text, at);
      all.insert(all.end(), sequence.begin(), sequence.end());
      SkipSpaces(text, at);
      if (at < text.size() && text[at] == '|') {
        ++at;
        continue;
      }
      return all;
    }
  }

  Forms Sequence(const std::string& text, size_t& at) {
    // One empty form is the neutral start for Product; an empty list would wipe out every product.
    // It also gives an empty alternative one form.
    Forms forms{GrammarForm{}};
    for (;;) {
      SkipSpaces(text, at);
      if (at >= text.size() || text[at] == '|' || text[at] == ')' || text[at] == ']') return forms;
      Forms item = Item(text, at);
      // Tags are attached before the product, so they record the item's words alone: "set (upper |
      // lower) {bound}" records "upper", not "set upper".
      Tagged(text, at, item);
      forms = Product(forms, item);
    }
  }

  Forms Item(const std::string& text, size_t& at) {
    const char first = text[at];
    if (first == '(' || first == '[') {
      ++at;
      Forms inner = Alternatives(text, at);
      const char close = first == '(' ? ')' : ']';
      if (at >= text.size() || text[at] != close) throw std::runtime_error("unbalanced brackets");
      ++at;
      // The left-out form counts as a form of the item, so a tag after the bracket is recorded for
      // it too, with empty words.
      if (first == '[') inner.push_back(GrammarForm{});
      return inner;
    }
    if (first == '<') {
      const size_t end = text.find('>', at);
      if (end == std::string::npos) throw std::runtime_error("unfinished rule reference");
      const std::string name = text.substr(at + 1, end - at - 1);
      at = end + 1;
      return Rule(name);
    }
    const size_t start = at;
    while (at < text.size() && !std::isspace(static_cast<unsigned char>(text[at])) &&
           std::string("()[]<>|{};").find(text[at]) == std::string::npos)
      ++at;
    // Nothing was consumed, as on a stray '>' or a tag with no item before it. Returning an empty
    // word here would make Sequence loop forever.
    if (at == start) throw std::runtime_error(std::string("unexpected '") + first + "'");
    return {GrammarForm{text.substr(start, at - start), {}}};
  }

  // Appends the tags that follow an item to each of its forms.
  static void Tagged(const std::string& text, size_t& at, Forms& item) {
    for (;;) {
      SkipSpaces(text, at);
      if (at >= text.size() || text[at] != '{') return;
      const size_t end = text.find('}', at);
      if (end == std::string::npos) throw std::runtime_error("unfinished tag");
      const std::string name = text.substr(at + 1, end - at - 1);
      at = end + 1;
      for (GrammarForm& form : item) form.tags.push_back({name, form.text});
    }
  }

  const std::map<std::string, std::vector<std::string>>& m_samples;
  std::map<std::string, std::string> m_bodies;
  std::map<std::string, Forms> m_expanded;
  std::string m_public;
};

}  // namespace

std::vector<GrammarForm> GrammarForms(const std::string& grammar,
                                      const std::map<std::string, std::vector<std::string>>& samples) {
  return Expander(grammar, samples).Public();
}

}  // namespace testing_support
