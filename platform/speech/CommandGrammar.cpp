#include "platform/speech/CommandGrammar.h"

#include <QFile>

#include <algorithm>
#include <functional>
#include <map>
#include <queue>

#include "core/OrvimError.h"
#include "platform/speech/GrammarReader.h"
#include "platform/speech/SpeechErrors.h"

namespace orvim {

namespace {

using Node = CommandGrammar::Node;

// Writes the rules out into the word graph; the reader has checked that it
// stays within the limits.
class GraphBuilder {
public:
  explicit GraphBuilder(const std::vector<CommandGrammar::Rule>& rules) : m_rules(rules) {}

  CommandGrammar::ExpandedGraph build() {
    const int start = newState();
    const int final = newState();
    for (const auto& rule : m_rules) {
      if (rule.topLevel) null(add(rule.body, start), final);
    }
    return std::move(m_graph);
  }

private:
  int newState() { return m_graph.states++; }
  void null(int from, int to, double probability = 1.0) {
    if (from != to) m_graph.nulls.push_back({from, to, probability});
  }

  // Adds the node after state from; returns the state where it ends.
  int add(const Node& node, int from) {
    int current = from;
    if (node.weight < 1.0) {
      current = newState();
      null(from, current, node.weight);
    }
    for (int i = 0; i < node.minRepeat; ++i) current = addOnce(node, current);
    if (node.maxRepeat < 0) {
      const int loop = newState();
      null(current, loop);
      null(addOnce(node, loop), loop);
      return loop;
    }
    if (node.maxRepeat > node.minRepeat) {
      const int end = newState();
      for (int i = node.minRepeat; i < node.maxRepeat; ++i) {
        null(current, end);
        current = addOnce(node, current);
      }
      null(current, end);
      return end;
    }
    return current;
  }

  int addOnce(const Node& node, int from) {
    using Kind = Node::Kind;
    switch (node.kind) {
      case Kind::Word: {
        const int to = newState();
        m_graph.words.push_back({from, to, node.word});
        return to;
      }
      case Kind::RuleRef:
        return add(m_rules[node.rule].body, from);
      case Kind::Sequence: {
        int current = from;
        for (const auto& child : node.children) current = add(child, current);
        return current;
      }
      case Kind::Alternatives: {
        const int end = newState();
        for (const auto& child : node.children) null(add(child, from), end);
        return end;
      }
    }
    return from;
  }

  const std::vector<CommandGrammar::Rule>& m_rules;
  CommandGrammar::ExpandedGraph m_graph;
};

// Replaces the empty transitions by their closure: from every state, one to
// each state it reaches through them. A chain of n optional elements has
// n * (n + 1) / 2 of them, so the closure is refused, unbuilt, once it
// passes the limit.
// Each closed transition carries the best product of probabilities over the
// chains of empty transitions it replaces, as the decoder would score them.
bool closeEmptyTransitions(CommandGrammar::ExpandedGraph& graph) {
  using Empty = CommandGrammar::ExpandedGraph::Empty;
  const auto states = static_cast<std::size_t>(graph.states);
  std::vector<std::vector<std::pair<int, double>>> next(states);
  for (const auto& e : graph.nulls) next[static_cast<std::size_t>(e.from)].emplace_back(e.to, e.probability);
  std::vector<Empty> closed;
  std::vector<int> seenFrom(states, -1);  // the last state whose closure reached it
  std::vector<std::size_t> closedAt(states);  // where in closed, for the state seenFrom names
  // Best first, so that a state is expanded with its best probability; a
  // state is reached again only through a better chain, which weights below 1
  // make rare.
  std::priority_queue<std::pair<double, int>> pending;
  for (int s = 0; s < graph.states; ++s) {
    seenFrom[static_cast<std::size_t>(s)] = s;
    pending.emplace(1.0, s);
    while (!pending.empty()) {
      const auto [probability, at] = pending.top();
      pending.pop();
      if (at != s && probability < closed[closedAt[static_cast<std::size_t>(at)]].probability) continue;
      for (const auto& [to, p] : next[static_cast<std::size_t>(at)]) {
        const double reached = probability * p;
        const auto t = static_cast<std::size_t>(to);
        if (seenFrom[t] == s) {
          if (to == s || reached <= closed[closedAt[t]].probability) continue;
          closed[closedAt[t]].probability = reached;
        } else {
          seenFrom[t] = s;
          if (static_cast<long long>(closed.size()) == CommandGrammar::kMaxEmptyTransitions) return false;
          closedAt[t] = closed.size();
          closed.push_back({s, to, reached});
        }
        pending.emplace(reached, to);
      }
    }
  }
  graph.nulls = std::move(closed);
  return true;
}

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
  GrammarText text = readGrammarXml(xml, sourceName);
  CommandGrammar grammar;
  grammar.m_rules = std::move(text.rules);
  grammar.m_graph = GraphBuilder(grammar.m_rules).build();
  if (!closeEmptyTransitions(grammar.m_graph)) {
    const auto top = std::find_if(grammar.m_rules.begin(), grammar.m_rules.end(),
                                  [](const Rule& rule) { return rule.topLevel; });
    throw OrvimError(toInt(SpeechErrorNumber::GrammarInvalid),
                     sourceName + ", line " + std::to_string(top->line) + ": the grammar expands to more than " +
                         std::to_string(kMaxEmptyTransitions) + " empty transitions");
  }
  for (const auto& [word, line] : text.wordLines) grammar.m_words.insert(word);
  grammar.m_dictionary = PronunciationDictionary::load(dictionaryPath, grammar.m_words);
  // Report the unknown word that comes first in the file.
  const std::pair<const std::string, long long>* first = nullptr;
  for (const auto& entry : text.wordLines) {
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
