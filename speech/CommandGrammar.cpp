#include "speech/CommandGrammar.h"

#include <QFile>

#include <algorithm>
#include <map>
#include <queue>

#include "core/OrvimError.h"
#include "speech/GrammarReader.h"
#include "speech/PhraseMatcher.h"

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
// The states are taken best first, and the first chain that reaches a state
// is then its best: an empty transition below 1 (a WEIGHT) always leads into
// a state of its own that nothing else leads into, and every other one has
// probability 1, so a chain found later, from a state taken later, is never
// better than the first.
bool closeEmptyTransitions(CommandGrammar::ExpandedGraph& graph) {
  using Empty = CommandGrammar::ExpandedGraph::Empty;
  const auto states = static_cast<std::size_t>(graph.states);
  std::vector<std::vector<std::pair<int, double>>> next(states);
  for (const auto& e : graph.nulls) next[static_cast<std::size_t>(e.from)].emplace_back(e.to, e.probability);
  std::vector<Empty> closed;
  std::vector<int> seenFrom(states, -1);  // the last state whose closure reached it
  std::priority_queue<std::pair<double, int>> pending;
  for (int s = 0; s < graph.states; ++s) {
    seenFrom[static_cast<std::size_t>(s)] = s;
    pending.emplace(1.0, s);
    while (!pending.empty()) {
      const auto [probability, at] = pending.top();
      pending.pop();
      for (const auto& [to, p] : next[static_cast<std::size_t>(at)]) {
        const auto t = static_cast<std::size_t>(to);
        if (seenFrom[t] == s) continue;
        seenFrom[t] = s;
        if (static_cast<long long>(closed.size()) == CommandGrammar::kMaxEmptyTransitions) return false;
        closed.push_back({s, to, probability * p});
        pending.emplace(probability * p, to);
      }
    }
  }
  graph.nulls = std::move(closed);
  return true;
}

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
  grammar.m_countedSize = {text.expandedStates, text.expandedWords};
  grammar.m_graph = GraphBuilder(grammar.m_rules).build();
  if (!closeEmptyTransitions(grammar.m_graph)) {
    const auto top = std::find_if(grammar.m_rules.begin(), grammar.m_rules.end(),
                                  [](const Rule& rule) { return rule.topLevel; });
    throw OrvimError(toInt(ErrorNumber::GrammarInvalid),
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
    throw OrvimError(toInt(ErrorNumber::GrammarUnknownWord),
                     sourceName + ", line " + std::to_string(first->second) + ": the word \"" +
                         first->first + "\" is not in the speech model's dictionary");
  }
  return grammar;
}

std::optional<std::vector<std::vector<PhraseElement>>> CommandGrammar::phrasesFor(
    const std::vector<std::string>& words) const {
  return matchPhrases(m_rules, words);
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
