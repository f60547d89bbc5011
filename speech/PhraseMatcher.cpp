/*
 * Matches by backtracking: each step gets a word position and a function for what must follow, and
 * returns true only when that rest matched too. Elements gather in one shared list that grows
 * along the path being tried, so a step whose rest fails takes back what it added before another
 * path is tried. matchPhrases tries the top-level rules in order until one takes all the words,
 * then cuts the list into phrases at its boundaries.
 */
#include "speech/PhraseMatcher.h"

#include <algorithm>
#include <functional>

namespace orvim {

namespace {

using Node = CommandGrammar::Node;

using Continuation = std::function<bool(std::size_t)>;

class PhraseMatcher {
public:
  PhraseMatcher(const std::vector<CommandGrammar::Rule>& rules, const std::vector<std::string>& words)
      : m_rules(rules), m_words(words) {}

  bool match(const Node& node, std::size_t pos, const Continuation& next) {
    if (!node.display) return repeat(node, 0, pos, next);
    // A display text replaces everything the node matched by one element.
    const std::size_t start = m_out.size();
    // Runs after the last repeat, so a repeated node still gives one element. Boundaries inside
    // are dropped too: a top-level rule under a display text does not split off.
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
      // The inner steps still have to pop their own entries, so they must find the list as they
      // left it.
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
  // Greedy: tries another pass before settling for count, so with limits 0 and 1 the node is first
  // taken, then skipped. A negative maxRepeat sets no upper limit.
  bool repeat(const Node& node, int count, std::size_t pos, const Continuation& next) {
    if (node.maxRepeat < 0 || count < node.maxRepeat) {
      const bool more = once(node, pos, [&](std::size_t end) {
        // A pass that consumed no word is refused, or an unbounded repeat would recurse forever.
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
        // On failure the closing boundary goes first, then the inner elements, then the opening
        // boundary below; on success both stay.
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

std::optional<std::vector<std::vector<PhraseElement>>> matchPhrases(const std::vector<CommandGrammar::Rule>& rules,
                                                                    const std::vector<std::string>& words) {
  PhraseMatcher matcher(rules, words);
  for (const auto& rule : rules) {
    if (!rule.topLevel) continue;
    // Leaving words over counts as failure and sends the matcher back to other choices. A failed
    // rule leaves the list empty for the next.
    if (matcher.match(rule.body, 0, [&](std::size_t end) { return end == words.size(); })) {
      std::vector<std::vector<PhraseElement>> phrases(1);
      for (auto& o : matcher.m_out) {
        if (o.boundary) {
          // Adjacent boundaries open one phrase only. A, boundary, B, boundary gives {A}, {B}, {},
          // and the empty last one is dropped below.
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

}  // namespace orvim
