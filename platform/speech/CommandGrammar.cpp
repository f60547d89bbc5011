#include "platform/speech/CommandGrammar.h"

#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <functional>
#include <map>

#include "platform/core/OrvimError.h"
#include "platform/speech/SpeechErrors.h"

namespace orvim {

namespace {

using Node = CommandGrammar::Node;

// A RULEREF seen before all rules are known; its node holds the index of
// this entry in rule until the references are resolved.
struct PendingRef {
  std::string name;  // by NAME, or
  std::optional<int> id;  // by REFID
  long long line;
};

class GrammarReader {
public:
  GrammarReader(const std::string& xml, std::string sourceName)
      : m_reader(QByteArray::fromStdString(xml)), m_source(std::move(sourceName)) {}

  std::vector<CommandGrammar::Rule> read() {
    while (!m_reader.atEnd()) {
      m_reader.readNext();
      if (m_reader.isStartElement()) {
        if (m_reader.name() != u"GRAMMAR") unknownElement();
        checkAttributes({"LANGID", "WORDTYPE", "LEXDELIMITER"});
        readGrammar();
      }
    }
    if (m_reader.hasError()) malformed();
    if (m_rules.empty()) fail(SpeechErrorNumber::GrammarInvalid, 1, "the grammar has no rules");
    resolveReferences();
    return std::move(m_rules);
  }

  // Each word with the line of its first use, for the dictionary check.
  const std::map<std::string, long long>& wordLines() const { return m_wordLines; }

private:
  [[noreturn]] void fail(SpeechErrorNumber number, long long line, const std::string& what) const {
    throw OrvimError(toInt(number), m_source + ", line " + std::to_string(line) + ": " + what);
  }
  [[noreturn]] void malformed() const {
    fail(SpeechErrorNumber::GrammarMalformed, m_reader.lineNumber(),
         "malformed XML: " + m_reader.errorString().toStdString());
  }
  [[noreturn]] void unknownElement() const {
    fail(SpeechErrorNumber::GrammarUnknownElement, m_reader.lineNumber(),
         "unknown element <" + m_reader.name().toString().toStdString() + ">");
  }

  std::string attribute(const char* name) const {
    return m_reader.attributes().value(QLatin1String(name)).toString().toStdString();
  }
  bool hasAttribute(const char* name) const {
    return m_reader.attributes().hasAttribute(QLatin1String(name));
  }
  void checkAttributes(std::initializer_list<const char*> allowed) const {
    for (const auto& a : m_reader.attributes()) {
      bool known = false;
      for (const char* name : allowed) known = known || a.qualifiedName() == QLatin1String(name);
      if (!known) {
        fail(SpeechErrorNumber::GrammarUnknownAttribute, m_reader.lineNumber(),
             "unknown attribute " + a.qualifiedName().toString().toStdString() + " of <" +
                 m_reader.name().toString().toStdString() + ">");
      }
    }
  }
  int integerAttribute(const char* name) const {
    bool ok = false;
    const int value = m_reader.attributes().value(QLatin1String(name)).toInt(&ok);
    if (!ok) {
      fail(SpeechErrorNumber::GrammarInvalid, m_reader.lineNumber(),
           std::string("attribute ") + name + " must be an integer");
    }
    return value;
  }

  void readGrammar() {
    while (!m_reader.atEnd()) {
      m_reader.readNext();
      if (m_reader.isEndElement()) return;
      if (m_reader.isCharacters() && !m_reader.isWhitespace()) {
        fail(SpeechErrorNumber::GrammarInvalid, m_reader.lineNumber(), "text outside a rule");
      }
      if (!m_reader.isStartElement()) continue;
      if (m_reader.name() != u"RULE") unknownElement();
      checkAttributes({"NAME", "ID", "TOPLEVEL", "EXPORT"});
      CommandGrammar::Rule rule;
      rule.line = m_reader.lineNumber();
      rule.name = attribute("NAME");
      if (rule.name.empty()) fail(SpeechErrorNumber::GrammarInvalid, rule.line, "a rule needs a NAME");
      for (const auto& other : m_rules) {
        if (other.name == rule.name) {
          fail(SpeechErrorNumber::GrammarInvalid, rule.line, "the rule \"" + rule.name + "\" is defined twice");
        }
      }
      if (hasAttribute("ID")) rule.id = integerAttribute("ID");
      if (hasAttribute("TOPLEVEL")) {
        const std::string top = attribute("TOPLEVEL");
        if (top != "ACTIVE" && top != "INACTIVE") {
          fail(SpeechErrorNumber::GrammarInvalid, rule.line, "TOPLEVEL must be ACTIVE or INACTIVE");
        }
        rule.topLevel = true;
      }
      m_rules.push_back(std::move(rule));
      readSequence(m_rules.back().body, true);
      if (m_rules.back().body.children.empty()) {
        fail(SpeechErrorNumber::GrammarInvalid, m_rules.back().line,
             "the rule \"" + m_rules.back().name + "\" is empty");
      }
    }
  }

  // Reads the content of the current element up to its end tag into node.
  void readSequence(Node& node, bool wordsAllowed) {
    while (!m_reader.atEnd()) {
      m_reader.readNext();
      if (m_reader.isEndElement()) return;
      if (m_reader.isCharacters()) {
        if (m_reader.isWhitespace()) continue;
        if (!wordsAllowed) {
          fail(SpeechErrorNumber::GrammarInvalid, m_reader.lineNumber(),
               "words in a list must stand inside <P>");
        }
        addWords(node, m_reader.text().toString());
        continue;
      }
      if (m_reader.isStartElement()) node.children.push_back(readElement());
    }
  }

  void addWords(Node& node, const QString& text) {
    const long long line = m_reader.lineNumber();
    static const QRegularExpression kBlanks("\\s+");
    for (const QString& w : text.split(kBlanks, Qt::SkipEmptyParts)) {
      Node word;
      word.kind = Node::Kind::Word;
      word.word = w.toStdString();
      m_wordLines.emplace(word.word, line);
      node.children.push_back(std::move(word));
    }
  }
  double weightAttribute() {
    bool ok = false;
    const double weight = m_reader.attributes().value(QLatin1String("WEIGHT")).toDouble(&ok);
    if (!ok || !(weight > 0.0 && weight <= 1.0)) {
      fail(SpeechErrorNumber::GrammarInvalid, m_reader.lineNumber(), "WEIGHT must be a number above 0 and at most 1");
    }
    return weight;
  }
  void readRepeat(Node& node) {
    if (hasAttribute("MIN")) node.minRepeat = integerAttribute("MIN");
    if (hasAttribute("MAX")) {
      node.maxRepeat = attribute("MAX") == "INF" ? -1 : integerAttribute("MAX");
    }
    if (node.minRepeat < 0 || (node.maxRepeat >= 0 && node.maxRepeat < std::max(node.minRepeat, 1))) {
      fail(SpeechErrorNumber::GrammarInvalid, m_reader.lineNumber(), "MIN and MAX do not fit");
    }
  }

  Node readElement() {
    const auto name = m_reader.name();
    const long long line = m_reader.lineNumber();
    Node node;
    if (name == u"P" || name == u"PHRASE") {
      checkAttributes({"DISP", "MIN", "MAX", "WEIGHT"});
      if (hasAttribute("DISP")) node.display = attribute("DISP");
      if (hasAttribute("WEIGHT")) node.weight = weightAttribute();
      readRepeat(node);
      readSequence(node, true);
    } else if (name == u"O" || name == u"OPT") {
      checkAttributes({"MIN", "MAX"});
      node.minRepeat = 0;
      readRepeat(node);
      readSequence(node, true);
    } else if (name == u"L" || name == u"LIST") {
      checkAttributes({});
      node.kind = Node::Kind::Alternatives;
      readSequence(node, false);
    } else if (name == u"RULEREF") {
      checkAttributes({"NAME", "REFID"});
      node.kind = Node::Kind::RuleRef;
      PendingRef ref{attribute("NAME"), std::nullopt, line};
      if (hasAttribute("REFID")) ref.id = integerAttribute("REFID");
      if (ref.name.empty() && !ref.id) fail(SpeechErrorNumber::GrammarInvalid, line, "RULEREF needs NAME or REFID");
      m_refs.push_back(ref);
      node.rule = m_refs.size() - 1;
      readSequence(node, false);
      if (!node.children.empty()) fail(SpeechErrorNumber::GrammarInvalid, line, "RULEREF has no content");
    } else {
      unknownElement();
    }
    if (node.kind != Node::Kind::RuleRef && node.children.empty()) {
      fail(SpeechErrorNumber::GrammarInvalid, line, "empty <" + name.toString().toStdString() + ">");
    }
    return node;
  }

  void resolveIn(Node& node) {
    if (node.kind == Node::Kind::RuleRef) {
      const PendingRef& ref = m_refs[node.rule];
      for (std::size_t i = 0; i < m_rules.size(); ++i) {
        if ((!ref.name.empty() && m_rules[i].name == ref.name) || (ref.id && m_rules[i].id == ref.id)) {
          node.rule = i;
          return;
        }
      }
      fail(SpeechErrorNumber::GrammarInvalid, ref.line,
           "the rule \"" + (ref.name.empty() ? std::to_string(*ref.id) : ref.name) + "\" is not defined");
    }
    for (Node& child : node.children) resolveIn(child);
  }

  static void collectRefs(const Node& node, std::vector<std::size_t>& out) {
    if (node.kind == Node::Kind::RuleRef) out.push_back(node.rule);
    for (const Node& child : node.children) collectRefs(child, out);
  }

  void resolveReferences() {
    for (auto& rule : m_rules) resolveIn(rule.body);
    bool anyTop = false;
    for (const auto& rule : m_rules) anyTop = anyTop || rule.topLevel;
    if (!anyTop) fail(SpeechErrorNumber::GrammarInvalid, m_rules.front().line, "no rule is TOPLEVEL");
    // Depth-first search for a rule that reaches itself.
    std::vector<int> state(m_rules.size(), 0);  // 0 new, 1 on the path, 2 done
    std::function<void(std::size_t)> visit = [&](std::size_t r) {
      state[r] = 1;
      std::vector<std::size_t> refs;
      collectRefs(m_rules[r].body, refs);
      for (std::size_t to : refs) {
        if (state[to] == 1) {
          fail(SpeechErrorNumber::GrammarInvalid, m_rules[r].line,
               "the rule \"" + m_rules[r].name + "\" refers to itself");
        }
        if (state[to] == 0) visit(to);
      }
      state[r] = 2;
    };
    for (std::size_t r = 0; r < m_rules.size(); ++r) {
      if (state[r] == 0) visit(r);
    }
  }

  QXmlStreamReader m_reader;
  std::string m_source;
  std::vector<CommandGrammar::Rule> m_rules;
  std::vector<PendingRef> m_refs;
  std::map<std::string, long long> m_wordLines;
};

using Continuation = std::function<bool(std::size_t)>;

class PhraseMatcher {
public:
  PhraseMatcher(const std::vector<CommandGrammar::Rule>& rules, const std::vector<std::string>& words)
      : m_rules(rules), m_words(words) {}

  bool match(const Node& node, std::size_t pos, const Continuation& next) {
    if (!node.display) return repeat(node, 0, pos, next);
    // A display text replaces everything the node matched by one element.
    const std::size_t start = m_out.size();
    return repeat(node, 0, pos, [&](std::size_t end) {
      std::vector<Output> inner(m_out.begin() + static_cast<std::ptrdiff_t>(start), m_out.end());
      std::string lexical;
      for (const auto& o : inner) {
        if (!o.boundary) lexical += (lexical.empty() ? "" : " ") + o.element.lexical;
      }
      m_out.resize(start);
      m_out.push_back({{lexical, *node.display}, false});
      if (next(end)) return true;
      m_out.pop_back();
      m_out.insert(m_out.end(), inner.begin(), inner.end());
      return false;
    });
  }

  // The matched elements, and boundaries where a phrase of its own (a
  // reference to a top-level rule) begins or ends.
  struct Output {
    PhraseElement element;
    bool boundary = false;
  };
  std::vector<Output> m_out;

private:
  bool repeat(const Node& node, int count, std::size_t pos, const Continuation& next) {
    if (node.maxRepeat < 0 || count < node.maxRepeat) {
      const bool more = once(node, pos, [&](std::size_t end) {
        return end > pos && repeat(node, count + 1, end, next);
      });
      if (more) return true;
    }
    return count >= node.minRepeat && next(pos);
  }

  bool once(const Node& node, std::size_t pos, const Continuation& next) {
    switch (node.kind) {
      case Node::Kind::Word:
        if (pos >= m_words.size() || m_words[pos] != node.word) return false;
        m_out.push_back({{node.word, node.word}, false});
        if (next(pos + 1)) return true;
        m_out.pop_back();
        return false;
      case Node::Kind::RuleRef: {
        if (!m_rules[node.rule].topLevel) return match(m_rules[node.rule].body, pos, next);
        // A top-level rule inside another is a phrase of its own.
        m_out.push_back({{}, true});
        const bool matched = match(m_rules[node.rule].body, pos, [&](std::size_t end) {
          m_out.push_back({{}, true});
          if (next(end)) return true;
          m_out.pop_back();
          return false;
        });
        if (!matched) m_out.pop_back();
        return matched;
      }
      case Node::Kind::Sequence:
        return sequence(node, 0, pos, next);
      case Node::Kind::Alternatives:
        for (const Node& child : node.children) {
          if (match(child, pos, next)) return true;
        }
        return false;
    }
    return false;
  }

  bool sequence(const Node& node, std::size_t index, std::size_t pos, const Continuation& next) {
    if (index == node.children.size()) return next(pos);
    return match(node.children[index], pos,
                 [&](std::size_t end) { return sequence(node, index + 1, end, next); });
  }

  const std::vector<CommandGrammar::Rule>& m_rules;
  const std::vector<std::string>& m_words;
};

}  // namespace

CommandGrammar CommandGrammar::loadFromFile(const std::string& path, const std::string& dictionaryPath) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) {
    throw OrvimError(static_cast<int>(ErrorNumber::FileNotFound), "File not found: " + path);
  }
  return parse(file.readAll().toStdString(), path, dictionaryPath);
}

CommandGrammar CommandGrammar::parse(const std::string& xml, const std::string& sourceName,
                                     const std::string& dictionaryPath) {
  GrammarReader reader(xml, sourceName);
  CommandGrammar grammar;
  grammar.m_rules = reader.read();
  for (const auto& [word, line] : reader.wordLines()) grammar.m_words.insert(word);
  grammar.m_dictionary = PronunciationDictionary::load(dictionaryPath, grammar.m_words);
  // Report the unknown word that comes first in the file.
  const std::pair<const std::string, long long>* first = nullptr;
  for (const auto& entry : reader.wordLines()) {
    if (!grammar.m_dictionary.contains(entry.first) && (first == nullptr || entry.second < first->second)) {
      first = &entry;
    }
  }
  if (first != nullptr) {
    throw OrvimError(toInt(SpeechErrorNumber::GrammarUnknownWord),
                     sourceName + ", line " + std::to_string(first->second) + ": the word \"" +
                         first->first + "\" is not in the speech model's dictionary");
  }
  return grammar;
}

std::optional<std::vector<std::vector<PhraseElement>>> CommandGrammar::phrasesFor(
    const std::vector<std::string>& words) const {
  PhraseMatcher matcher(m_rules, words);
  for (const auto& rule : m_rules) {
    if (!rule.topLevel) continue;
    if (matcher.match(rule.body, 0, [&](std::size_t end) { return end == words.size(); })) {
      std::vector<std::vector<PhraseElement>> phrases(1);
      for (auto& o : matcher.m_out) {
        if (o.boundary) {
          if (!phrases.back().empty()) phrases.emplace_back();
        } else {
          phrases.back().push_back(std::move(o.element));
        }
      }
      if (phrases.back().empty() && phrases.size() > 1) phrases.pop_back();
      // A phrase that shows nothing ("what is" before a phrase of its own)
      // is no recognition of its own, unless nothing else was said.
      const auto showsNothing = [](const std::vector<PhraseElement>& p) {
        return std::all_of(p.begin(), p.end(), [](const PhraseElement& e) { return e.display.empty(); });
      };
      if (!std::all_of(phrases.begin(), phrases.end(), showsNothing)) std::erase_if(phrases, showsNothing);
      return phrases;
    }
  }
  return std::nullopt;
}

std::optional<std::vector<PhraseElement>> CommandGrammar::elementsFor(
    const std::vector<std::string>& words) const {
  auto phrases = phrasesFor(words);
  if (!phrases) return std::nullopt;
  std::vector<PhraseElement> elements;
  for (auto& phrase : *phrases) elements.insert(elements.end(), phrase.begin(), phrase.end());
  return elements;
}

}  // namespace orvim
