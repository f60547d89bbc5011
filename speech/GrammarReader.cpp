#include "speech/GrammarReader.h"

#include <QXmlStreamReader>

#include <algorithm>
#include <map>

#include "core/OrvimError.h"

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

// Sizes of a rule's expansion into the word graph, counted as the graph is
// built: every rule reference and every repeat written out. Counts saturate
// far above the limits, so a grammar that would need billions of states is
// measured without overflow and without building anything.
struct ExpandedSize {
  static constexpr long long kSaturated = 1LL << 40;
  long long states = 0;
  long long words = 0;
  int depth = 0;  // elements and rule references crossed to the deepest word

  static long long add(long long a, long long b) { return std::min(a + b, kSaturated); }
  static long long times(long long a, long long n) {
    if (a == 0 || n == 0) return 0;
    return a > kSaturated / n ? kSaturated : std::min(a * n, kSaturated);
  }
  void operator+=(const ExpandedSize& other) {
    states = add(states, other.states);
    words = add(words, other.words);
    depth = std::max(depth, other.depth);
  }
  ExpandedSize repeated(long long n) const { return {times(states, n), times(words, n), depth}; }
};

class GrammarReader {
public:
  GrammarReader(const std::string& xml, std::string sourceName)
      : m_reader(QByteArray::fromStdString(xml)), m_source(std::move(sourceName)) {}

  std::vector<CommandGrammar::Rule> read() {
    while (!m_reader.atEnd()) {
      m_reader.readNext();
      if (m_reader.hasError()) malformed();
      if (m_reader.isStartElement()) {
        if (m_reader.name() != u"GRAMMAR") unknownElement();
        checkAttributes({"LANGID", "WORDTYPE", "LEXDELIMITER"});
        readGrammar();
      }
    }
    if (m_reader.hasError()) malformed();
    if (m_rules.empty()) fail(ErrorNumber::GrammarInvalid, 1, "the grammar has no rules");
    resolveReferences();
    return std::move(m_rules);
  }

  // Each word with the line of its first use, for the dictionary check.
  const std::map<std::string, long long>& wordLines() const { return m_wordLines; }

private:
  [[noreturn]] void fail(ErrorNumber number, long long line, const std::string& what) const {
    throw OrvimError(toInt(number), m_source + ", line " + std::to_string(line) + ": " + what);
  }
  [[noreturn]] void malformed() const {
    fail(ErrorNumber::GrammarMalformed, m_reader.lineNumber(),
         "malformed XML: " + m_reader.errorString().toStdString());
  }
  [[noreturn]] void unknownElement() const {
    fail(ErrorNumber::GrammarUnknownElement, m_reader.lineNumber(),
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
        fail(ErrorNumber::GrammarUnknownAttribute, m_reader.lineNumber(),
             "unknown attribute " + a.qualifiedName().toString().toStdString() + " of <" +
                 m_reader.name().toString().toStdString() + ">");
      }
    }
  }
  int integerAttribute(const char* name) const {
    bool ok = false;
    const int value = m_reader.attributes().value(QLatin1String(name)).toInt(&ok);
    if (!ok) {
      fail(ErrorNumber::GrammarInvalid, m_reader.lineNumber(),
           std::string("attribute ") + name + " must be an integer");
    }
    return value;
  }

  void readGrammar() {
    while (!m_reader.atEnd()) {
      m_reader.readNext();
      if (m_reader.hasError()) malformed();
      if (m_reader.isEndElement()) return;
      if (m_reader.isCharacters() && !m_reader.isWhitespace()) {
        fail(ErrorNumber::GrammarInvalid, m_reader.lineNumber(), "text outside a rule");
      }
      if (!m_reader.isStartElement()) continue;
      if (m_reader.name() != u"RULE") unknownElement();
      checkAttributes({"NAME", "ID", "TOPLEVEL", "EXPORT"});
      CommandGrammar::Rule rule;
      rule.line = m_reader.lineNumber();
      rule.name = attribute("NAME");
      if (rule.name.empty()) fail(ErrorNumber::GrammarInvalid, rule.line, "a rule needs a NAME");
      if (!m_ruleByName.emplace(rule.name, m_rules.size()).second) {
        fail(ErrorNumber::GrammarInvalid, rule.line, "the rule \"" + rule.name + "\" is defined twice");
      }
      if (hasAttribute("ID")) {
        rule.id = integerAttribute("ID");
        m_ruleById.emplace(*rule.id, m_rules.size());  // the first rule of an id counts
      }
      if (hasAttribute("TOPLEVEL")) {
        const std::string top = attribute("TOPLEVEL");
        if (top != "ACTIVE" && top != "INACTIVE") {
          fail(ErrorNumber::GrammarInvalid, rule.line, "TOPLEVEL must be ACTIVE or INACTIVE");
        }
        rule.topLevel = true;
      }
      m_rules.push_back(std::move(rule));
      readSequence(m_rules.back().body, true);
      if (m_rules.back().body.children.empty()) {
        fail(ErrorNumber::GrammarInvalid, m_rules.back().line,
             "the rule \"" + m_rules.back().name + "\" is empty");
      }
    }
  }

  // Reads the content of the current element up to its end tag into node.
  // An XML error ends the content early: it is reported as it is, before
  // the caller judges what was read.
  void readSequence(Node& node, bool wordsAllowed) {
    while (!m_reader.atEnd()) {
      m_reader.readNext();
      if (m_reader.hasError()) malformed();
      if (m_reader.isEndElement()) return;
      if (m_reader.isCharacters()) {
        if (m_reader.isWhitespace()) continue;
        if (!wordsAllowed) {
          fail(ErrorNumber::GrammarInvalid, m_reader.lineNumber(),
               "words in a list must stand inside <P>");
        }
        addWords(node, m_reader.text());
        continue;
      }
      if (m_reader.isStartElement()) node.children.push_back(readElement());
    }
    if (m_reader.hasError()) malformed();
  }

  // Words are taken one at a time, so that a text of millions of words is
  // refused at the limit rather than split first.
  void addWords(Node& node, QStringView text) {
    const long long line = m_reader.lineNumber();
    qsizetype i = 0;
    while (i < text.size()) {
      while (i < text.size() && text[i].isSpace()) ++i;
      const qsizetype start = i;
      while (i < text.size() && !text[i].isSpace()) ++i;
      if (i == start) break;
      if (++m_wordCount > CommandGrammar::kMaxGraphSize) {
        fail(ErrorNumber::GrammarInvalid, line,
             "more than " + std::to_string(CommandGrammar::kMaxGraphSize) + " words");
      }
      Node word;
      word.kind = Node::Kind::Word;
      word.word = text.sliced(start, i - start).toString().toStdString();
      m_wordLines.emplace(word.word, line);
      node.children.push_back(std::move(word));
    }
  }
  double weightAttribute() {
    bool ok = false;
    const double weight = m_reader.attributes().value(QLatin1String("WEIGHT")).toDouble(&ok);
    if (!ok || !(weight > 0.0 && weight <= 1.0)) {
      fail(ErrorNumber::GrammarInvalid, m_reader.lineNumber(), "WEIGHT must be a number above 0 and at most 1");
    }
    return weight;
  }
  void readRepeat(Node& node) {
    if (hasAttribute("MIN")) node.minRepeat = integerAttribute("MIN");
    if (hasAttribute("MAX")) {
      node.maxRepeat = attribute("MAX") == "INF" ? -1 : integerAttribute("MAX");
    }
    if (node.minRepeat > CommandGrammar::kMaxRepeat || node.maxRepeat > CommandGrammar::kMaxRepeat) {
      fail(ErrorNumber::GrammarInvalid, m_reader.lineNumber(),
           "a repeat count above " + std::to_string(CommandGrammar::kMaxRepeat));
    }
    if (node.minRepeat < 0 || (node.maxRepeat >= 0 && node.maxRepeat < std::max(node.minRepeat, 1))) {
      fail(ErrorNumber::GrammarInvalid, m_reader.lineNumber(), "MIN and MAX do not fit");
    }
  }

  // Reads the element that has just started, with its content. Its name is
  // copied: the reader's view of it lasts only until the next token.
  Node readElement() {
    const QString name = m_reader.name().toString();
    const long long line = m_reader.lineNumber();
    if (m_depth == CommandGrammar::kMaxNesting) {
      fail(ErrorNumber::GrammarInvalid, line,
           "elements nested deeper than " + std::to_string(CommandGrammar::kMaxNesting) + " levels");
    }
    if (++m_elementCount > CommandGrammar::kMaxGraphSize) {
      fail(ErrorNumber::GrammarInvalid, line,
           "more than " + std::to_string(CommandGrammar::kMaxGraphSize) + " elements");
    }
    ++m_depth;
    Node node = readElementContent(name, line);
    --m_depth;
    return node;
  }

  Node readElementContent(const QString& name, long long line) {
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
      if (ref.name.empty() && !ref.id) fail(ErrorNumber::GrammarInvalid, line, "RULEREF needs NAME or REFID");
      m_refs.push_back(ref);
      node.rule = m_refs.size() - 1;
      readSequence(node, false);
      if (!node.children.empty()) fail(ErrorNumber::GrammarInvalid, line, "RULEREF has no content");
    } else {
      unknownElement();
    }
    if (node.kind != Node::Kind::RuleRef && node.children.empty()) {
      fail(ErrorNumber::GrammarInvalid, line, "empty <" + name.toStdString() + ">");
    }
    return node;
  }

  void resolveIn(Node& node) {
    if (node.kind == Node::Kind::RuleRef) {
      // The first rule that has the name or the id.
      const PendingRef& ref = m_refs[node.rule];
      std::optional<std::size_t> found;
      if (const auto byName = m_ruleByName.find(ref.name); !ref.name.empty() && byName != m_ruleByName.end()) {
        found = byName->second;
      }
      if (const auto byId = ref.id ? m_ruleById.find(*ref.id) : m_ruleById.end(); byId != m_ruleById.end()) {
        found = std::min(found.value_or(byId->second), byId->second);
      }
      if (found) {
        node.rule = *found;
        return;
      }
      fail(ErrorNumber::GrammarInvalid, ref.line,
           "the rule \"" + (ref.name.empty() ? std::to_string(*ref.id) : ref.name) + "\" is not defined");
    }
    for (Node& child : node.children) resolveIn(child);
  }

  void resolveReferences() {
    for (auto& rule : m_rules) resolveIn(rule.body);
    bool anyTop = false;
    for (const auto& rule : m_rules) anyTop = anyTop || rule.topLevel;
    if (!anyTop) fail(ErrorNumber::GrammarInvalid, m_rules.front().line, "no rule is TOPLEVEL");
    m_ruleState.assign(m_rules.size(), RuleState::New);
    m_ruleSize.assign(m_rules.size(), {});
    for (std::size_t r = 0; r < m_rules.size(); ++r) {
      if (m_ruleState[r] == RuleState::New) measureRule(r, 0);
    }
    // The word graph holds every top-level rule between a start and a final
    // state.
    ExpandedSize total{2, 0, 0};
    for (std::size_t r = 0; r < m_rules.size(); ++r) {
      if (!m_rules[r].topLevel) continue;
      total += m_ruleSize[r];
      checkSize(total, m_rules[r].line, "the grammar");
    }
    m_total = total;
  }

public:
  const ExpandedSize& total() const { return m_total; }

private:

  // Depth-first over the rule references: a rule that reaches itself is
  // refused, and each rule's expansion is measured once. The search goes no
  // deeper than the expansion depth limit, so it needs little stack however
  // long a chain of rules the file holds.
  enum class RuleState { New, OnPath, Done };

  void measureRule(std::size_t r, int depth) {
    m_ruleState[r] = RuleState::OnPath;
    m_measuring = r;
    const ExpandedSize size = measureAdd(m_rules[r].body, depth, 0);
    checkSize(size, m_rules[r].line, "the rule \"" + m_rules[r].name + "\"");
    m_ruleSize[r] = size;
    m_ruleState[r] = RuleState::Done;
  }

  void checkSize(const ExpandedSize& size, long long line, const std::string& what) const {
    const auto limit = CommandGrammar::kMaxGraphSize;
    if (size.states > limit) {
      fail(ErrorNumber::GrammarInvalid, line,
           what + " expands to more than " + std::to_string(limit) + " states");
    }
    if (size.words > limit) {
      fail(ErrorNumber::GrammarInvalid, line,
           what + " expands to more than " + std::to_string(limit) + " words");
    }
  }

  void checkDepth(int depth) const {
    if (depth > CommandGrammar::kMaxExpansionDepth) {
      const auto& rule = m_rules[m_measuring];
      fail(ErrorNumber::GrammarInvalid, rule.line,
           "the rule \"" + rule.name + "\" nests elements and rule references deeper than " +
               std::to_string(CommandGrammar::kMaxExpansionDepth) + " levels");
    }
  }

  // What adding node to the word graph adds (GraphBuilder builds it the
  // same way): a state to enter it by when its WEIGHT is below 1, MIN
  // copies, then a loop state and one more copy for an unbounded MAX, or an
  // end state and MAX - MIN optional copies.
  // base: the depth at which the current rule's body starts; level: the
  // node's depth within that rule. Depths in the result are relative to base.
  ExpandedSize measureAdd(const Node& node, int base, int level) {
    if (node.kind != Node::Kind::Word) checkDepth(base + level);
    const ExpandedSize once = measureOnce(node, base, level);
    ExpandedSize size = once.repeated(node.minRepeat);
    if (node.weight < 1.0) size += ExpandedSize{1, 0, 0};
    if (node.maxRepeat < 0) {
      size += ExpandedSize{1, 0, 0};
      size += once;
    } else if (node.maxRepeat > node.minRepeat) {
      size += ExpandedSize{1, 0, 0};
      size += once.repeated(node.maxRepeat - node.minRepeat);
    }
    size.depth = once.depth;
    return size;
  }

  ExpandedSize measureOnce(const Node& node, int base, int level) {
    using Kind = Node::Kind;
    switch (node.kind) {
      case Kind::Word:  // stands at the level of its element
        return {1, 1, level - 1};
      case Kind::RuleRef: {
        const std::size_t to = node.rule;
        if (m_ruleState[to] == RuleState::OnPath) {
          const auto& rule = m_rules[m_measuring];
          fail(ErrorNumber::GrammarInvalid, rule.line, "the rule \"" + rule.name + "\" refers to itself");
        }
        if (m_ruleState[to] == RuleState::New) {
          const std::size_t caller = m_measuring;
          measureRule(to, base + level);
          m_measuring = caller;
        }
        ExpandedSize size = m_ruleSize[to];
        size.depth += level;
        checkDepth(base + size.depth);
        return size;
      }
      case Kind::Sequence: {
        ExpandedSize size{0, 0, level};
        for (const Node& child : node.children) size += measureAdd(child, base, level + 1);
        return size;
      }
      case Kind::Alternatives: {
        ExpandedSize size{1, 0, level};
        for (const Node& child : node.children) size += measureAdd(child, base, level + 1);
        return size;
      }
    }
    return {};
  }

  QXmlStreamReader m_reader;
  int m_depth = 0;  // elements open inside the current rule
  long long m_elementCount = 0;
  long long m_wordCount = 0;
  std::string m_source;
  std::vector<CommandGrammar::Rule> m_rules;
  std::vector<PendingRef> m_refs;
  std::map<std::string, std::size_t> m_ruleByName;
  std::map<int, std::size_t> m_ruleById;
  std::vector<RuleState> m_ruleState;
  std::vector<ExpandedSize> m_ruleSize;  // of each rule measured
  std::size_t m_measuring = 0;           // the rule whose body is being measured
  std::map<std::string, long long> m_wordLines;
  ExpandedSize m_total;  // of the whole grammar, once read
};

}  // namespace

GrammarText readGrammarXml(const std::string& xml, const std::string& sourceName) {
  GrammarReader reader(xml, sourceName);
  GrammarText text;
  text.rules = reader.read();
  text.wordLines = reader.wordLines();
  text.expandedStates = reader.total().states;
  text.expandedWords = reader.total().words;
  return text;
}

}  // namespace orvim
