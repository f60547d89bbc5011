/*
 * Walks a graph of spoken words one model token at a time. The constructor gives each word an id
 * and files its spellings in a trie of tokens; a Point then stands at a word boundary, inside the
 * trie or inside a numeral. allowed and advance first look at writing on inside the current word,
 * then let settle turn it into grammar words and go on from that boundary. settle hands word
 * sequences to commit, which moves the graph positions through walk and closure. A change to
 * boundaryAllowed needs its match in boundaryAdvance, or the two would disagree on which tokens
 * fit.
 */
#include "speech/whisper/TokenGrammar.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <map>
#include <set>
#include <string_view>
#include <utility>

namespace orvim::whisper {

namespace {

// The constructor sizes arcs and nulls for at least two states, so both of these can be indexed
// even for an empty graph.
constexpr int kStartState = 0;
constexpr int kFinalState = 1;

// Where a spelling may be written: at the start of the transcript, after a
// word, or after a tens word ("-five" of "twenty-five").
constexpr int kAtStart = 1;
// These are bits to be combined: after "twenty" the context is 2 | 4 = 6, which matches both "
// five" (1 | 2) and "-five" (4).
constexpr int kAfterWord = 2;
constexpr int kAfterTens = 4;

constexpr std::array<std::string_view, 10> kDigits{"zero", "one",  "two",   "three", "four",
                                                   "five", "six",  "seven", "eight", "nine"};
constexpr std::array<std::string_view, 10> kTeens{"ten",     "eleven",  "twelve",    "thirteen", "fourteen",
                                                  "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
constexpr std::array<std::string_view, 10> kTens{"",      "",      "twenty",  "thirty", "forty",
                                                 "fifty", "sixty", "seventy", "eighty", "ninety"};

struct Symbol {
  std::string_view text;
  std::vector<std::string> words;
};

const std::vector<Symbol>& symbols() {
  static const std::vector<Symbol> table{
      {"+", {"plus"}},   {"-", {"minus"}},           {"×", {"times"}},           {"*", {"times"}},
      {"/", {"divided", "by"}}, {"÷", {"divided", "by"}}, {"=", {"equals"}}, {"%", {"percent"}},
  };
  return table;
}

constexpr std::array<std::string_view, 4> kEndPunctuation{".", "?", "!", "..."};

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Appends the words of n, which must lie in 0 to 999 to stay inside the tables. With withAnd, 305
// gives "three hundred and five"; 300 leaves 0 after the hundreds and gets no "and".
void wordsBelow1000(int n, bool withAnd, std::vector<std::string>& out) {
  const auto start = out.size();
  if (n >= 100) {
    out.emplace_back(kDigits[static_cast<std::size_t>(n / 100)]);
    out.emplace_back("hundred");
    n %= 100;
    if (n && withAnd) out.emplace_back("and");
  }
  if (n >= 20) {
    out.emplace_back(kTens[static_cast<std::size_t>(n / 10)]);
    if (n % 10) out.emplace_back(kDigits[static_cast<std::size_t>(n % 10)]);
  } else if (n >= 10) {
    out.emplace_back(kTeens[static_cast<std::size_t>(n - 10)]);
  } else if (n || out.size() == start) {
    // Writes "zero" only when n was 0 on entry; the size check tells that from a remainder of 0,
    // as in 300.
    out.emplace_back(kDigits[static_cast<std::size_t>(n)]);
  }
}

// "1,000" groups of three after the first comma; at most one decimal point
// with digits after it.
bool wellFormedNumeral(const std::string& s) {
  const auto dot = s.find('.');
  const std::string whole = s.substr(0, dot);
  if (dot != std::string::npos && !allDigits(std::string_view(s).substr(dot + 1))) return false;
  if (whole.empty()) return false;
  const auto comma = whole.find(',');
  if (comma == std::string::npos) return allDigits(whole);
  if (comma == 0 || comma > 3 || !allDigits(whole.substr(0, comma))) return false;
  // Steps from comma to comma. In "1,000" the comma is at 1 and 1 + 4 equals the length 5, so it
  // passes; "1,00" ends short and fails.
  for (std::size_t at = comma; at < whole.size(); at += 4) {
    if (whole[at] != ',' || at + 4 > whole.size() || !allDigits(whole.substr(at + 1, 3))) return false;
  }
  return true;
}

}  // namespace

std::vector<std::vector<std::string>> numeralReadings(const std::string& numeral) {
  if (!wellFormedNumeral(numeral)) return {};
  // After the check above, the whole part has at least one digit, and every character but commas
  // and the point is a digit, so whole[0] and c - '0' stay in range.
  std::string digits;
  for (char c : numeral) {
    if (c != ',') digits += c;
  }
  const auto dot = digits.find('.');
  const std::string whole = digits.substr(0, dot);
  std::vector<std::string> tail;
  if (dot != std::string::npos) {
    tail.emplace_back("point");
    for (char c : digits.substr(dot + 1)) tail.emplace_back(kDigits[static_cast<std::size_t>(c - '0')]);
  }
  std::vector<std::vector<std::string>> readings;
  // At most six digits keeps stoi in range and n / 1000 at 999 or less. A leading zero, as in
  // "007", leaves only the digit-by-digit reading.
  if (whole[0] != '0' && whole.size() <= 6) {
    const int n = std::stoi(whole);
    if (n >= 10) {
      for (const bool withAnd : {true, false}) {
        std::vector<std::string> words;
        if (n >= 1000) {
          wordsBelow1000(n / 1000, withAnd, words);
          words.emplace_back("thousand");
          const int rest = n % 1000;
          if (rest) {
            // "1,005" becomes "one thousand and five"; for "1,305" the "and" comes from
            // wordsBelow1000, after the hundred.
            if (withAnd && rest < 100) words.emplace_back("and");
            wordsBelow1000(rest, withAnd, words);
          }
        } else {
          wordsBelow1000(n, withAnd, words);
        }
        words.insert(words.end(), tail.begin(), tail.end());
        if (std::find(readings.begin(), readings.end(), words) == readings.end()) readings.push_back(words);
      }
    }
  }
  // A single digit such as "5" has this reading alone. For longer numerals it comes last, which
  // matters because commit keeps the words of the first sequence to reach a state.
  std::vector<std::string> byDigit;
  for (char c : whole) byDigit.emplace_back(kDigits[static_cast<std::size_t>(c - '0')]);
  byDigit.insert(byDigit.end(), tail.begin(), tail.end());
  readings.push_back(byDigit);
  return readings;
}

struct TokenGrammar::Impl {
  // One meaning of a spelling: the word ids it stands for, and the bits of the contexts it may be
  // written in.
  struct Entry {
    std::vector<int> words;
    int where = 0;
  };
  struct Node {
    std::map<int, int> children;  // token -> node
    std::vector<Entry> ends;      // spellings that end here
    // (first word, where) of every spelling at or below this node.
    std::vector<std::pair<int, int>> below;
  };

  Options options;
  int endOfText = -1;
  std::vector<std::string> words;
  std::map<std::string, int, std::less<>> wordId;
  std::vector<std::vector<std::pair<int, int>>> arcs;       // state -> (word, to)
  std::vector<std::vector<std::pair<int, double>>> nulls;   // state -> (to, probability)
  // Node 0 is the root, so -1 in a Point can mean that no word is being written.
  std::vector<Node> trie{Node{}};
  std::vector<int> digitTokens;       // "25"
  std::vector<int> spacedDigitTokens;  // " 25"
  std::vector<std::string> tokenDigits;  // by token: its digits, empty for others
  std::vector<char> spacedDigits;        // by token: written with a leading space
  int dot = -1;
  int comma = -1;
  std::vector<int> endPunctuation;
  std::set<int> tensWords;
  std::vector<int> numberStartWords;  // the digits and "point"

  int id(std::string_view word) const {
    const auto it = wordId.find(word);
    return it == wordId.end() ? -1 : it->second;
  }

  void add(const Tokenizer& tokenizer, const std::string& text, const std::vector<int>& entryWords, int where) {
    const std::vector<int> ids = tokenizer.encode(text);
    if (ids.empty()) return;
    int node = 0;
    for (const int token : ids) {
      auto it = trie[static_cast<std::size_t>(node)].children.find(token);
      if (it == trie[static_cast<std::size_t>(node)].children.end()) {
        // push_back may move the nodes, so trie is indexed anew here instead of holding a
        // reference across it.
        trie.push_back(Node{});
        it = trie[static_cast<std::size_t>(node)].children.emplace(token, static_cast<int>(trie.size()) - 1).first;
      }
      node = it->second;
    }
    trie[static_cast<std::size_t>(node)].ends.push_back({entryWords, where});
  }

  void collectBelow() {
    // Children are created after their parents, so a pass from the end
    // sees every child's list complete before its parent's.
    for (std::size_t n = trie.size(); n-- > 0;) {
      std::set<std::pair<int, int>> below;
      // Only the first word is kept: spellsAllowed uses it to prune, and walk checks the rest of
      // "divided by" once the spelling is complete.
      for (const Entry& e : trie[n].ends) below.emplace(e.words.front(), e.where);
      for (const auto& [token, child] : trie[n].children) {
        const auto& c = trie[static_cast<std::size_t>(child)].below;
        below.insert(c.begin(), c.end());
      }
      trie[n].below.assign(below.begin(), below.end());
    }
  }

  int where(const Point& p) const {
    if (!p.started) return kAtStart;
    return kAfterWord | (tensWords.count(p.lastWord) ? kAfterTens : 0);
  }

  // Marks, by word id, the words on arcs leaving the current positions. Empty transitions need no
  // look here because closure has already added the states behind them.
  std::vector<char> allowedWords(const Point& p) const {
    std::vector<char> allowed(words.size(), 0);
    for (const auto& pos : p.positions) {
      for (const auto& [word, to] : arcs[static_cast<std::size_t>(pos.state)]) {
        allowed[static_cast<std::size_t>(word)] = 1;
      }
    }
    return allowed;
  }

  bool spellsAllowed(int node, int context, const std::vector<char>& allowed) const {
    for (const auto& [word, at] : trie[static_cast<std::size_t>(node)].below) {
      if ((at & context) && allowed[static_cast<std::size_t>(word)]) return true;
    }
    return false;
  }

  using Positions = std::vector<Point::Position>;

  static Point::Position* find(Positions& positions, int state) {
    for (auto& p : positions) {
      if (p.state == state) return &p;
    }
    return nullptr;
  }

  // Adds the states one empty transition away, keeping one position per state. If two ways reach a
  // state, the higher prior wins and brings its words; on a tie the first stays.
  Positions closure(const Positions& from) const {
    Positions out;
    for (const auto& pos : from) {
      const auto reach = [&](int to, double probability) {
        // With priorScale 1 a transition of probability 0.5 adds about -0.69; with priorScale 0 it
        // adds nothing. log(1) is 0, so staying in place is free.
        const double prior = pos.prior + options.priorScale * std::log(probability);
        Point::Position* there = find(out, to);
        if (!there) {
          out.push_back({to, prior, pos.words});
        } else if (prior > there->prior) {
          there->prior = prior;
          there->words = pos.words;
        }
      };
      reach(pos.state, 1.0);
      for (const auto& [to, probability] : nulls[static_cast<std::size_t>(pos.state)]) reach(to, probability);
    }
    return out;
  }

  // Takes the sequence word by word along matching arcs, with closure after each word so that the
  // next one sees the states behind empty transitions. The result is empty when some word has no
  // arc.
  Positions walk(Positions positions, const std::vector<int>& sequence) const {
    for (const int w : sequence) {
      Positions next;
      for (const auto& pos : positions) {
        for (const auto& [word, to] : arcs[static_cast<std::size_t>(pos.state)]) {
          if (word != w) continue;
          Point::Position* there = find(next, to);
          if (!there) {
            next.push_back({to, pos.prior, pos.words});
            next.back().words.push_back(w);
          } else if (pos.prior > there->prior) {
            there->prior = pos.prior;
            there->words = pos.words;
            there->words.push_back(w);
          }
        }
      }
      if (next.empty()) return {};
      positions = closure(next);
    }
    return positions;
  }

  // The point after one of the word sequences (the first that reaches a
  // state keeps its words there), or nothing.
  std::optional<Point> commit(const Point& p, const std::vector<std::vector<int>>& sequences) const {
    Positions merged;
    for (const auto& sequence : sequences) {
      for (const auto& pos : walk(p.positions, sequence)) {
        Point::Position* there = find(merged, pos.state);
        if (!there) {
          merged.push_back(pos);
        } else if (pos.prior > there->prior) {
          // Only the prior rises; the words stay those of the earlier sequence, so a spoken
          // reading is kept over the digit-by-digit one.
          there->prior = pos.prior;
        }
      }
    }
    if (merged.empty()) return std::nullopt;
    Point q;
    q.positions = std::move(merged);
    q.started = true;
    // Needs a first sequence with at least one word; settle returns before calling commit when it
    // has no sequence.
    q.lastWord = sequences.front().back();
    return q;
  }

  // Asks for started too, so an empty transcript is no phrase even when an empty transition leads
  // straight to the final state.
  bool atFinal(const Point& p) const {
    return p.started && std::any_of(p.positions.begin(), p.positions.end(),
                                    [](const Point::Position& pos) { return pos.state == kFinalState; });
  }

  // The point at the word boundary once the word or numeral being written
  // is complete, or nothing when it is no word allowed here.
  std::optional<Point> settle(const Point& p) const {
    if (!p.numeral.empty()) {
      std::string numeral = p.numeral;
      // "5." at the end: the full stop closes the phrase.
      const bool closes = numeral.back() == '.';
      if (closes) {
        // With punctuation off, a trailing point can still go on to a fraction, "5." to "5.2", but
        // the numeral cannot end there.
        if (!options.punctuation) return std::nullopt;
        numeral.pop_back();
      }
      std::vector<std::vector<int>> sequences;
      for (const auto& reading : numeralReadings(numeral)) {
        std::vector<int> ids;
        for (const auto& w : reading) {
          const int i = id(w);
          if (i < 0) break;
          ids.push_back(i);
        }
        // A reading with a word the grammar lacks stops short and is dropped whole; the others
        // still count.
        if (ids.size() == reading.size()) sequences.push_back(std::move(ids));
      }
      if (sequences.empty()) return std::nullopt;
      auto q = commit(p, sequences);
      if (q && closes) {
        // The stop was taken as a possible decimal point when it was written, so the whole-phrase
        // test that boundaryAdvance makes for punctuation falls here.
        if (!atFinal(*q)) return std::nullopt;
        q->ended = true;
      }
      return q;
    }
    if (p.node >= 0) {
      const int context = where(p);
      std::vector<std::vector<int>> sequences;
      for (const Entry& e : trie[static_cast<std::size_t>(p.node)].ends) {
        // The node may be a mere prefix where nothing ends, or end spellings that do not fit this
        // place; both leave sequences empty.
        if (e.where & context) sequences.push_back(e.words);
      }
      if (sequences.empty()) return std::nullopt;
      return commit(p, sequences);
    }
    return p;
  }

  // Tests the digit words and "point" alone, not the tens or teens. Whether the finished numeral
  // has a reading that fits is decided in settle.
  bool numberMayStart(const std::vector<char>& allowed) const {
    return std::any_of(numberStartWords.begin(), numberStartWords.end(),
                       [&](int w) { return allowed[static_cast<std::size_t>(w)] != 0; });
  }

  // numeral must not be empty, because back() is read. Ids past the tokenDigits table count as no
  // digits, and a spaced token such as " 25" starts a new numeral instead of continuing this one.
  bool continuesNumeral(const std::string& numeral, int token) const {
    if (token >= 0 && static_cast<std::size_t>(token) < tokenDigits.size() &&
        !tokenDigits[static_cast<std::size_t>(token)].empty() && !spacedDigits[static_cast<std::size_t>(token)]) {
      return true;
    }
    const bool open = numeral.find('.') == std::string::npos && numeral.back() != ',';
    if (token == dot) return open;
    // A first group has at most three digits, as in "999,". Exact grouping is left to
    // numeralReadings, which gives no reading for a bad one.
    if (token == comma) return open && numeral.size() <= 3;
    return false;
  }

  // Lists what boundaryAdvance accepts from the same point. After end punctuation more of it may
  // follow, or the end of text, but no word.
  void boundaryAllowed(const Point& b, std::vector<int>& out) const {
    if (atFinal(b)) {
      out.push_back(endOfText);
      if (options.punctuation) out.insert(out.end(), endPunctuation.begin(), endPunctuation.end());
    }
    if (b.ended) return;
    const int context = where(b);
    const auto allowed = allowedWords(b);
    for (const auto& [token, child] : trie[0].children) {
      if (spellsAllowed(child, context, allowed)) out.push_back(token);
    }
    if (numberMayStart(allowed)) {
      out.insert(out.end(), spacedDigitTokens.begin(), spacedDigitTokens.end());
      if (!b.started) out.insert(out.end(), digitTokens.begin(), digitTokens.end());
    }
  }

  // The order of tests matters: the end of text and punctuation come before the ended check, since
  // both may follow punctuation. A token that fits both the trie and the digits is taken as a
  // word.
  std::optional<Point> boundaryAdvance(const Point& b, int token) const {
    if (token == endOfText) {
      if (!atFinal(b)) return std::nullopt;
      Point q = b;
      q.finished = true;
      return q;
    }
    if (options.punctuation && std::find(endPunctuation.begin(), endPunctuation.end(), token) != endPunctuation.end()) {
      if (!atFinal(b)) return std::nullopt;
      Point q = b;
      q.ended = true;
      return q;
    }
    if (b.ended) return std::nullopt;
    const int context = where(b);
    const auto allowed = allowedWords(b);
    const auto child = trie[0].children.find(token);
    if (child != trie[0].children.end() && spellsAllowed(child->second, context, allowed)) {
      Point q = b;
      q.node = child->second;
      return q;
    }
    const bool digits = token >= 0 && static_cast<std::size_t>(token) < tokenDigits.size() &&
                        !tokenDigits[static_cast<std::size_t>(token)].empty();
    if (digits && (spacedDigits[static_cast<std::size_t>(token)] || !b.started) && numberMayStart(allowed)) {
      Point q = b;
      q.numeral = tokenDigits[static_cast<std::size_t>(token)];
      return q;
    }
    return std::nullopt;
  }
};

TokenGrammar::TokenGrammar(const CommandGrammar::ExpandedGraph& graph, const Tokenizer& tokenizer, int endOfText,
                           Options options)
    : m_impl(std::make_unique<Impl>()) {
  Impl& g = *m_impl;
  g.options = options;
  g.endOfText = endOfText;
  std::set<std::string> wordSet;
  for (const auto& arc : graph.words) wordSet.insert(arc.word);
  // The set gives the words sorted and once each, so ids do not depend on the order of the arcs.
  // The ids must exist before arcs is filled below.
  g.words.assign(wordSet.begin(), wordSet.end());
  for (std::size_t i = 0; i < g.words.size(); ++i) g.wordId.emplace(g.words[i], static_cast<int>(i));
  g.arcs.resize(static_cast<std::size_t>(std::max(graph.states, 2)));
  g.nulls.resize(g.arcs.size());
  for (const auto& arc : graph.words) g.arcs[static_cast<std::size_t>(arc.from)].emplace_back(g.id(arc.word), arc.to);
  for (const auto& e : graph.nulls) g.nulls[static_cast<std::size_t>(e.from)].emplace_back(e.to, e.probability);

  for (std::size_t i = 0; i < g.words.size(); ++i) {
    const std::string& w = g.words[i];
    const std::vector<int> entry{static_cast<int>(i)};
    std::string capital = w;
    capital[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(capital[0])));
    g.add(tokenizer, " " + w, entry, kAtStart | kAfterWord);
    g.add(tokenizer, " " + capital, entry, kAtStart);
    g.add(tokenizer, w, entry, kAtStart);
    g.add(tokenizer, capital, entry, kAtStart);
    // The search starts at "one": "twenty-five" is a number as people write it, "twenty-zero" is
    // not.
    if (std::find(kDigits.begin() + 1, kDigits.end(), w) != kDigits.end()) {
      g.add(tokenizer, "-" + w, entry, kAfterTens);
    }
  }
  if (options.symbols) {
    for (const Symbol& s : symbols()) {
      std::vector<int> entry;
      for (const auto& w : s.words) entry.push_back(g.id(w));
      // A symbol is usable only if all its words are in the grammar: "÷" needs both "divided" and
      // "by".
      if (std::find(entry.begin(), entry.end(), -1) != entry.end()) continue;
      g.add(tokenizer, " " + std::string(s.text), entry, kAtStart | kAfterWord);
      g.add(tokenizer, std::string(s.text), entry, kAfterWord);
    }
  }
  // Must come after the last add, which does not keep the below lists up to date; spellsAllowed
  // reads nothing else.
  g.collectBelow();

  for (const auto tens : kTens) {
    if (const int i = g.id(tens); i >= 0) g.tensWords.insert(i);
  }
  for (const auto digit : kDigits) {
    if (const int i = g.id(digit); i >= 0) g.numberStartWords.push_back(i);
  }
  if (const int i = g.id("point"); i >= 0) g.numberStartWords.push_back(i);

  const int size = tokenizer.size();
  g.tokenDigits.resize(static_cast<std::size_t>(size));
  g.spacedDigits.resize(static_cast<std::size_t>(size), 0);
  for (int t = 0; t < size; ++t) {
    if (t == endOfText) continue;
    const std::string& b = tokenizer.bytes(t);
    if (allDigits(b)) {
      g.digitTokens.push_back(t);
      g.tokenDigits[static_cast<std::size_t>(t)] = b;
    } else if (b.size() > 1 && b[0] == ' ' && allDigits(std::string_view(b).substr(1))) {
      g.spacedDigitTokens.push_back(t);
      // " 25" is stored as "25", so a numeral holds no space and can go straight to
      // numeralReadings.
      g.tokenDigits[static_cast<std::size_t>(t)] = b.substr(1);
      g.spacedDigits[static_cast<std::size_t>(t)] = 1;
    }
  }
  // Gives the token of a mark written as exactly one token, else -1; end punctuation that takes
  // more is left out below.
  const auto single = [&](std::string_view text) {
    const auto ids = tokenizer.encode(text);
    return ids.size() == 1 ? ids[0] : -1;
  };
  g.dot = single(".");
  g.comma = single(",");
  for (const auto p : kEndPunctuation) {
    if (const int t = single(p); t >= 0) g.endPunctuation.push_back(t);
  }
}

TokenGrammar::~TokenGrammar() = default;

const std::vector<std::string>& TokenGrammar::words() const { return m_impl->words; }

TokenGrammar::Point TokenGrammar::start() const {
  Point p;
  // The closure makes words behind an empty transition out of the start state available to the
  // first token.
  p.positions = m_impl->closure({{kStartState, 0.0, {}}});
  return p;
}

void TokenGrammar::allowed(const Point& point, std::vector<int>& out) const {
  const Impl& g = *m_impl;
  out.clear();
  if (point.finished) return;
  if (!point.numeral.empty()) {
    out.insert(out.end(), g.digitTokens.begin(), g.digitTokens.end());
    if (g.continuesNumeral(point.numeral, g.dot)) out.push_back(g.dot);
    if (g.continuesNumeral(point.numeral, g.comma)) out.push_back(g.comma);
  } else if (point.node >= 0) {
    const int context = g.where(point);
    const auto allowedWords = g.allowedWords(point);
    for (const auto& [token, child] : g.trie[static_cast<std::size_t>(point.node)].children) {
      if (g.spellsAllowed(child, context, allowedWords)) out.push_back(token);
    }
  }
  if (const auto b = g.settle(point)) g.boundaryAllowed(*b, out);
  // One token can come in by two routes, as "." does both as decimal point and as end punctuation,
  // so repeats are removed.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

std::optional<TokenGrammar::Point> TokenGrammar::advance(const Point& point, int token) const {
  const Impl& g = *m_impl;
  if (point.finished) return std::nullopt;
  // Writing on inside the word or numeral comes before ending it.
  if (!point.numeral.empty()) {
    // After "5" the token "." goes into the numeral; after "12.5" it cannot, so it falls through
    // and is tried as end punctuation from the boundary.
    if (g.continuesNumeral(point.numeral, token)) {
      Point q = point;
      q.numeral += token == g.dot ? "." : token == g.comma ? "," : g.tokenDigits[static_cast<std::size_t>(token)];
      return q;
    }
  } else if (point.node >= 0) {
    const auto& children = g.trie[static_cast<std::size_t>(point.node)].children;
    const auto child = children.find(token);
    if (child != children.end() && g.spellsAllowed(child->second, g.where(point), g.allowedWords(point))) {
      Point q = point;
      q.node = child->second;
      return q;
    }
  }
  const auto b = g.settle(point);
  if (!b) return std::nullopt;
  return g.boundaryAdvance(*b, token);
}

std::optional<TokenGrammar::Words> TokenGrammar::wordsOf(const Point& finished) const {
  if (!finished.finished) return std::nullopt;
  for (const auto& pos : finished.positions) {
    // closure and commit keep one position per state, so at most one is final and the first found
    // is the answer.
    if (pos.state != kFinalState) continue;
    Words out;
    out.prior = pos.prior;
    for (const int w : pos.words) out.words.push_back(m_impl->words[static_cast<std::size_t>(w)]);
    return out;
  }
  return std::nullopt;
}

std::optional<TokenGrammar::Words> TokenGrammar::follow(std::span<const int> tokens) const {
  Point p = start();
  for (const int t : tokens) {
    auto q = advance(p, t);
    if (!q) return std::nullopt;
    p = std::move(*q);
    // Stops at the first end of text; tokens after it are not read. A sequence without one gives
    // nothing.
    if (p.finished) return wordsOf(p);
  }
  return std::nullopt;
}

}  // namespace orvim::whisper
