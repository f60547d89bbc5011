#include "platform/speech/RecognitionEngine.h"

#include <pocketsphinx.h>
#include <fsg_model.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "core/OrvimError.h"
#include "platform/speech/EditDistance.h"
#include "platform/speech/RejectionRule.h"
#include "platform/speech/SpeechErrors.h"

namespace orvim {

namespace {

// The decoder's three searches (and the rival searches built on demand).
constexpr const char* kCommandSearch = "commands";
constexpr const char* kPhoneSearch = "phones";
constexpr const char* kWordSearch = "words";
// Rival searches are named by this and a number, one for each strict phrase.
constexpr const char* kRivalSearchPrefix = "rivals";

// The context-independent phones of the en-us model, each added to the
// dictionary as a one-phone word for the phone loop.
constexpr const char* kPhones[] = {"AA", "AE", "AH", "AO", "AW", "AY", "B",  "CH", "D",  "DH",
                                   "EH", "ER", "EY", "F",  "G",  "HH", "IH", "IY", "JH", "K",
                                   "L",  "M",  "N",  "NG", "OW", "OY", "P",  "R",  "S",  "SH",
                                   "T",  "TH", "UH", "UW", "V",  "W",  "Y",  "Z",  "ZH"};

// The files of an acoustic model folder and how each is checked. The
// library's loaders end the whole process (exit()) on a file they cannot
// parse, so every file is looked at here before the library is given the
// folder: its header, and its size where the header tells it.
struct ModelFile {
  enum class Kind {
    Gaussians,   // means, variances: s3 header, then counts and floats
    FloatArray,  // transition_matrices, mixture_weights: the same, three counts
    Definition,  // mdef, as text ("0.3") or binary ("BMDF")
    Senones,     // sendump: a length-prefixed format description first
    Text,        // feat.params, noisedict: short lines of text
  };
  enum class Need { Required, Optional };
  const char* name;
  Kind kind;
  Need need;
};
constexpr ModelFile kModelFiles[] = {
    {"mdef", ModelFile::Kind::Definition, ModelFile::Need::Required},
    {"means", ModelFile::Kind::Gaussians, ModelFile::Need::Required},
    {"variances", ModelFile::Kind::Gaussians, ModelFile::Need::Required},
    {"transition_matrices", ModelFile::Kind::FloatArray, ModelFile::Need::Required},
    {"feat.params", ModelFile::Kind::Text, ModelFile::Need::Required},
    // One of the two mixture weight files (checked for below).
    {"mixture_weights", ModelFile::Kind::FloatArray, ModelFile::Need::Optional},
    {"sendump", ModelFile::Kind::Senones, ModelFile::Need::Optional},
    {"noisedict", ModelFile::Kind::Text, ModelFile::Need::Optional},
};

// Headers are short; what is read of each file to check it.
constexpr std::size_t kHeadBytes = 64 * 1024;
// The text files are a few lines each.
constexpr std::uintmax_t kMaximumTextBytes = 64 * 1024;

std::string readHead(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::string head(kHeadBytes, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(in.bad() ? 0 : static_cast<std::size_t>(in.gcount()));
  return head;
}

// Little-endian (or swapped) 32-bit words of a header.
class WordReader {
public:
  WordReader(const std::string& bytes, std::size_t pos, bool swapped)
      : m_bytes(bytes), m_pos(pos), m_swapped(swapped) {}
  std::optional<std::uint32_t> next() {
    if (m_pos + 4 > m_bytes.size()) return std::nullopt;
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      const auto byte = static_cast<unsigned char>(m_bytes[m_pos + static_cast<std::size_t>(i)]);
      v |= static_cast<std::uint32_t>(byte) << (m_swapped ? 8 * (3 - i) : 8 * i);
    }
    m_pos += 4;
    return v;
  }
  std::size_t pos() const { return m_pos; }

private:
  const std::string& m_bytes;
  std::size_t m_pos;
  bool m_swapped;
};

// An s3 file: "s3\n", header lines, "endhdr\n", the byte-order mark
// 0x11223344, the dimensions, the number of floats, the floats and, when the
// header says so, a checksum word. The file's size must be exactly that.
std::optional<std::string> s3Problem(const std::string& head, std::uintmax_t size, bool gaussians) {
  if (head.rfind("s3\n", 0) != 0) return "does not begin as a model file (s3)";
  const std::size_t end = head.find("endhdr\n");
  if (end == std::string::npos) return "has a header without an end";
  const bool checksum = head.substr(0, end).find("chksum0 yes") != std::string::npos;
  const std::size_t markAt = end + 7;
  WordReader mark(head, markAt, false);
  const std::optional<std::uint32_t> order = mark.next();
  if (!order || (*order != 0x11223344u && *order != 0x44332211u)) return "has no byte-order mark";
  WordReader words(head, markAt + 4, *order != 0x11223344u);
  // Every count is far below 2^24 in a real model; the bound keeps the
  // products below from overflowing.
  constexpr std::uint64_t kCountLimit = 1u << 24;
  std::uint64_t floats = 1;
  const int dimensions = 3;
  std::vector<std::uint64_t> dims;
  for (int i = 0; i < dimensions; ++i) {
    const std::optional<std::uint32_t> d = words.next();
    if (!d || *d == 0 || *d > kCountLimit) return "has implausible dimensions";
    dims.push_back(*d);
  }
  if (gaussians) {
    // codebooks, streams, densities, then one vector length per stream
    if (dims[1] > 64) return "has implausible dimensions";
    std::uint64_t vectorLength = 0;
    for (std::uint64_t i = 0; i < dims[1]; ++i) {
      const std::optional<std::uint32_t> length = words.next();
      if (!length || *length > 1024) return "has implausible dimensions";
      vectorLength += *length;
    }
    floats = dims[0] * dims[2] * vectorLength;
  } else {
    floats = dims[0] * dims[1] * dims[2];
  }
  const std::optional<std::uint32_t> count = words.next();
  if (!count || *count != floats) return "has dimensions that disagree with its length";
  const std::uint64_t expected = words.pos() + 4 * floats + (checksum ? 4 : 0);
  if (size != expected) {
    return "is " + std::to_string(size) + " bytes long where its header says " + std::to_string(expected);
  }
  return std::nullopt;
}

// The length-prefixed format description that binary model files begin
// with: after the prefix (a 32-bit length) the text itself.
bool beginsWithDescription(const std::string& head, std::size_t at) {
  constexpr std::string_view kBegin = "BEGIN FILE FORMAT DESCRIPTION";
  return head.compare(at, kBegin.size(), kBegin) == 0 &&
         head.find("END FILE FORMAT DESCRIPTION", at) != std::string::npos;
}

std::optional<std::string> modelFileProblem(const std::filesystem::path& file, ModelFile::Kind kind) {
  std::error_code ec;
  const std::uintmax_t size = std::filesystem::file_size(file, ec);
  if (ec) return "cannot be read";
  if (size == 0) return "is empty";
  const std::string head = readHead(file);
  if (head.empty()) return "cannot be read";
  switch (kind) {
    case ModelFile::Kind::Gaussians:
      return s3Problem(head, size, true);
    case ModelFile::Kind::FloatArray:
      return s3Problem(head, size, false);
    case ModelFile::Kind::Definition:
      if (head.rfind("BMDF", 0) == 0 || head.rfind("FDMB", 0) == 0) {
        // magic, version, description length, description, then the tables
        if (!beginsWithDescription(head, 12)) return "has a damaged header";
        if (size < 1024) return "is too short for a model definition";
        return std::nullopt;
      }
      if (head.rfind("0.3", 0) == 0 && head.find("n_base") != std::string::npos &&
          head.find("n_tied_state") != std::string::npos) {
        return std::nullopt;
      }
      return "is not a model definition (0.3 or BMDF)";
    case ModelFile::Kind::Senones:
      if (!beginsWithDescription(head, 4)) return "has a damaged header";
      if (size < 1024) return "is too short for mixture weights";
      return std::nullopt;
    case ModelFile::Kind::Text:
      if (size > kMaximumTextBytes) return "is far too long";
      for (const char c : head) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && c != '\n' && c != '\r' && c != '\t') return "is not text";
      }
      return std::nullopt;
  }
  return std::nullopt;
}

std::string phoneWord(const char* phone) { return std::string("phone_") + phone; }

bool isFiller(const char* word) {
  return word == nullptr || word[0] == '<' || word[0] == '[' || std::string_view(word) == "(NULL)";
}

// A hypothesis string's words without fillers, alternate pronunciations
// under their base word.
std::vector<std::string> hypWords(const char* hyp) {
  std::vector<std::string> words;
  std::string_view rest = hyp == nullptr ? std::string_view() : std::string_view(hyp);
  while (!rest.empty()) {
    const auto space = rest.find(' ');
    const std::string word(rest.substr(0, space));
    rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
    if (word.empty() || isFiller(word.c_str())) continue;
    words.push_back(word.substr(0, word.find('(')));
  }
  return words;
}

[[noreturn]] void engineFailed(const std::string& what) {
  throw OrvimError(toInt(SpeechErrorNumber::EngineFailed), "The speech recogniser failed: " + what);
}

// A word graph for a search: the grammar's expanded graph, or a word loop.
// Every transition of the grammar has probability 1: no phrase of the
// grammar is favoured over another, only the word insertion penalty weighs
// length. Its empty transitions are already closed (the grammar's come
// closed, a loop's one leads back to a state without any), so the decoder's
// own closure is not run: it took 24 s over a chain of 800 optional words.
class WordGraph {
public:
  WordGraph() = default;
  explicit WordGraph(const CommandGrammar::ExpandedGraph& graph) : m_states(graph.states) {
    for (const auto& arc : graph.words) word(arc.from, arc.to, arc.word);
    m_nulls = graph.nulls;
  }

  int newState() { return m_states++; }
  // probability < 1 weighs the word down against the others.
  void word(int from, int to, const std::string& w, double probability = 1.0) {
    m_words.push_back({from, to, w, probability});
  }
  void null(int from, int to) {
    if (from != to) m_nulls.push_back({from, to});
  }

  fsg_model_t* build(const char* name, logmath_t* lmath, float lw, int start, int final) const {
    fsg_model_t* fsg = fsg_model_init(name, lmath, lw, m_states);
    fsg->start_state = start;
    fsg->final_state = final;
    for (const auto& t : m_words) {
      int wid = fsg_model_word_id(fsg, t.word.c_str());
      if (wid < 0) wid = fsg_model_word_add(fsg, t.word.c_str());
      fsg_model_trans_add(fsg, t.from, t.to, logProbability(t.probability, lmath, lw), wid);
    }
    for (const auto& t : m_nulls) fsg_model_null_trans_add(fsg, t.from, t.to, logProbability(t.probability, lmath, lw));
    return fsg;
  }

private:
  static int32 logProbability(double probability, logmath_t* lmath, float lw) {
    return probability >= 1.0 ? 0 : static_cast<int32>(static_cast<float>(logmath_log(lmath, probability)) * lw);
  }
  struct WordTransition {
    int from;
    int to;
    std::string word;
    double probability;
  };

  int m_states = 0;
  std::vector<WordTransition> m_words;
  std::vector<CommandGrammar::ExpandedGraph::Empty> m_nulls;
};

// A loop of one or more of the given words; the weighted ones each time
// with their probability.
WordGraph wordLoop(const std::vector<std::string>& words, const std::vector<std::string>& weighted = {},
                   double probability = 1.0) {
  WordGraph graph;
  const int start = graph.newState();
  const int end = graph.newState();
  for (const auto& w : words) graph.word(start, end, w);
  for (const auto& w : weighted) graph.word(start, end, w, probability);
  graph.null(end, start);
  return graph;
}

void addWord(ps_decoder_t* decoder, const std::string& name, const std::string& phones) {
  if (ps_lookup_word(decoder, name.c_str()) == nullptr &&
      ps_add_word(decoder, name.c_str(), phones.c_str(), FALSE) < 0) {
    engineFailed("cannot add the word " + name);
  }
}

void addWords(ps_decoder_t* decoder, const PronunciationDictionary& dict) {
  for (const auto& [word, prons] : dict.entries()) {
    // Alternate pronunciations go in as word(2), word(3): the decoder reports
    // them under the base word.
    for (std::size_t i = 0; i < prons.size(); ++i) {
      const std::string name = i == 0 ? word : word + "(" + std::to_string(i + 1) + ")";
      addWord(decoder, name, prons[i]);
    }
  }
}

// A grammar search takes its word insertion penalty (like its other weights)
// from the decoder's configuration when it is created, so a search of its
// own penalty is created with the configuration set to it.
void installSearch(ps_decoder_t* decoder, const char* name, const WordGraph& graph, int start, int final,
                   double wordInsertion) {
  cmd_ln_t* config = ps_get_config(decoder);
  const double usual = cmd_ln_float_r(config, "-wip");
  cmd_ln_set_float_r(config, "-wip", wordInsertion);
  fsg_model_t* fsg = graph.build(name, ps_get_logmath(decoder),
                                 static_cast<float>(cmd_ln_float_r(config, "-lw")), start, final);
  const int result = ps_set_fsg(decoder, name, fsg);
  fsg_model_free(fsg);
  cmd_ln_set_float_r(config, "-wip", usual);
  if (result < 0) engineFailed("a search cannot be built");
}

}  // namespace

SpeechModelPaths SpeechModelPaths::debianDefault() {
  return {"/usr/share/pocketsphinx/model/en-us/en-us",
          "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict"};
}

SpeechModelPaths SpeechModelPaths::forProgram(const std::string& programDir,
                                               std::optional<OrvimError>* shippedModelProblem) {
  SpeechModelPaths paths = debianDefault();
  const std::string shipped = programDir + "/model";
  std::error_code ec;
  if (!std::filesystem::is_directory(shipped, ec)) return paths;
  SpeechModelPaths own = paths;
  own.acousticModelDir = shipped;
  try {
    own.checkAcousticModel();
    return own;
  } catch (const OrvimError& error) {
    if (shippedModelProblem != nullptr) {
      *shippedModelProblem = OrvimError(error.number(), error.messageText() + "; the model of " +
                                                            paths.acousticModelDir + " is used instead");
    }
  }
  return paths;
}

SpeechModelPaths SpeechModelPaths::forProgram(const std::string& programDir, const std::string& userModelDir,
                                               std::optional<OrvimError>* modelProblem) {
  std::optional<OrvimError> shippedProblem;
  const SpeechModelPaths standard = forProgram(programDir, &shippedProblem);
  std::error_code ec;
  if (!userModelDir.empty() && std::filesystem::is_directory(userModelDir, ec)) {
    SpeechModelPaths own = standard;
    own.acousticModelDir = userModelDir;
    try {
      own.checkAcousticModel();
      return own;
    } catch (const OrvimError& error) {
      if (modelProblem != nullptr) {
        std::string text = error.messageText() + "; the model of " + standard.acousticModelDir + " is used instead";
        if (shippedProblem) text += " (" + shippedProblem->messageText() + ")";
        *modelProblem = OrvimError(error.number(), text);
      }
      return standard;
    }
  }
  if (modelProblem != nullptr && shippedProblem) *modelProblem = shippedProblem;
  return standard;
}

void SpeechModelPaths::checkAcousticModel() const {
  namespace fs = std::filesystem;
  const auto missing = [this](const std::string& file) {
    throw OrvimError(toInt(SpeechErrorNumber::ModelMissing),
                     "The speech model is not installed: " + acousticModelDir + "/" + file + " is missing");
  };
  const auto present = [this](const char* file) {
    std::error_code ec;
    return fs::is_regular_file(fs::path(acousticModelDir) / file, ec);
  };
  for (const ModelFile& file : kModelFiles) {
    if (present(file.name)) {
      const std::optional<std::string> problem = modelFileProblem(fs::path(acousticModelDir) / file.name, file.kind);
      if (problem) {
        throw OrvimError(toInt(SpeechErrorNumber::ModelDamaged),
                         "The speech model is damaged: " + acousticModelDir + "/" + file.name + " " + *problem);
      }
    } else if (file.need == ModelFile::Need::Required) {
      missing(file.name);
    }
  }
  if (!present("mixture_weights") && !present("sendump")) missing("mixture_weights (or sendump)");
}

void SpeechModelPaths::check() const {
  checkAcousticModel();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(dictionaryPath, ec)) {
    throw OrvimError(toInt(SpeechErrorNumber::ModelMissing),
                     "The speech model's dictionary is not installed: " + dictionaryPath + " is missing");
  }
}

struct RecognitionEngine::Pass {
  struct Segment {
    std::string word;
    int startFrame;
    int endFrame;
    double acoustic;
  };
  std::vector<Segment> segments;
  int frames = 0;
  double acoustic = 0.0;
  double nbestGap = 0.0;  // command pass only: path score gap to a rival phrase
};

RecognitionEngine::RecognitionEngine(const SpeechModelPaths& paths,
                                     const std::vector<std::string>& extraOptions) {
  paths.check();
  m_dictionaryPath = paths.dictionaryPath;
  // -wip and -silprob as measured best for short commands; the model's own
  // feat.params fixes the front end (batch CMN, which full-utterance
  // decoding honours). The library's voice-activity detection is off: the
  // endpointer has already cut the utterance, and the library's detector
  // clipped first words.
  std::map<std::string, std::string> options = {
      {"-hmm", paths.acousticModelDir}, {"-wip", "0.01"},      {"-silprob", "0.3"},
      {"-topn", "8"},                   {"-logfn", "/dev/null"}, {"-remove_silence", "no"},
  };
  for (std::size_t i = 0; i + 1 < extraOptions.size(); i += 2) options[extraOptions[i]] = extraOptions[i + 1];
  std::vector<char*> argv;
  for (auto& [name, value] : options) {
    argv.push_back(const_cast<char*>(name.c_str()));
    argv.push_back(const_cast<char*>(value.c_str()));
  }
  cmd_ln_t* config = cmd_ln_parse_r(nullptr, ps_args(), static_cast<int32>(argv.size()), argv.data(), TRUE);
  if (config == nullptr) engineFailed("invalid decoder options");
  m_decoder = ps_init(config);
  cmd_ln_free_r(config);
  if (m_decoder == nullptr) {
    engineFailed("the acoustic model in " + paths.acousticModelDir + " cannot be loaded");
  }
}

RecognitionEngine::~RecognitionEngine() {
  if (m_decoder != nullptr) ps_free(m_decoder);
}

void RecognitionEngine::setGrammar(const CommandGrammar& grammar) {
  // One dictionary for all three searches; a search's graph names only its
  // own words (the phone words only the phone loop's), so each search
  // builds its tree from those alone.
  ps_decoder_t* decoder = m_decoder;
  addWords(decoder, grammar.dictionary());
  std::vector<std::string> phoneWords;
  for (const char* phone : kPhones) {
    phoneWords.push_back(phoneWord(phone));
    addWord(decoder, phoneWords.back(), phone);
  }

  const auto install = [decoder](const char* name, const WordGraph& graph, int start, int final,
                                 double wordInsertion) {
    installSearch(decoder, name, graph, start, final, wordInsertion);
  };
  const double wordInsertion = cmd_ln_float_r(ps_get_config(decoder), "-wip");

  install(kCommandSearch, WordGraph(grammar.graph()), 0, 1, wordInsertion);
  install(kWordSearch, wordLoop({grammar.words().begin(), grammar.words().end()}), 0, 1, wordInsertion);
  // The phone loop is a yardstick, not a transcript: a neutral insertion
  // penalty lets it follow the sound as closely as it can.
  install(kPhoneSearch, wordLoop(phoneWords), 0, 1, 1.0);
  m_grammarDictionary = grammar.dictionary();
  m_grammarWords.assign(grammar.words().begin(), grammar.words().end());
  m_soundsAlike.clear();
  std::map<std::string, std::string> byPronunciation;
  for (const auto& [word, prons] : m_grammarDictionary.entries()) {
    if (prons.empty()) continue;
    const auto [first, fresh] = byPronunciation.emplace(prons.front(), word);
    if (!fresh) m_soundsAlike[word] = first->second;
  }
  m_rivalSearches.clear();
  m_hasGrammar = true;
}

void RecognitionEngine::prepareRivals(const std::vector<std::string>& phrases) {
  for (const auto& phrase : phrases) rivalSearch(phrase);
}

const std::string& RecognitionEngine::rivalSearch(const std::string& phrase) {
  const auto found = m_rivalSearches.find(phrase);
  if (found != m_rivalSearches.end()) return found->second;
  std::set<std::string> phraseWords;
  for (const auto& word : hypWords(phrase.c_str())) phraseWords.insert(word);
  const std::set<std::string> grammarWords(m_grammarWords.begin(), m_grammarWords.end());
  const PronunciationDictionary rivals =
      PronunciationDictionary::loadClose(m_dictionaryPath, m_grammarDictionary.only(phraseWords), grammarWords);
  addWords(m_decoder, rivals);
  // The phrase's own words and the rest of the grammar's compete with the
  // rivals on equal terms, in any order, as in the free word loop.
  std::vector<std::string> rivalWords;
  for (const auto& entry : rivals.entries()) rivalWords.push_back(entry.first);
  const std::string name = std::string(kRivalSearchPrefix) + std::to_string(m_rivalSearches.size());
  installSearch(m_decoder, name.c_str(), wordLoop(m_grammarWords, rivalWords, kRivalWordProbability), 0,
                1,
                cmd_ln_float_r(ps_get_config(m_decoder), "-wip"));
  return m_rivalSearches.emplace(phrase, name).first->second;
}

RecognitionEngine::Pass RecognitionEngine::run(const char* search, const std::int16_t* samples,
                                               std::size_t count) {
  ps_decoder_t* decoder = m_decoder;
  Pass result;
  if (ps_set_search(decoder, search) < 0) engineFailed("a search cannot be selected");
  // No new stream: the front end's noise estimate (spectral subtraction)
  // carries over from what the decoder heard before, here the earlier
  // passes over this utterance and the utterances before it. Restarting it
  // for every pass makes each pass's evidence depend on the utterance alone,
  // but the estimate then has only the utterance's lead-in to learn from:
  // measured, that cost 18 points of accuracy without rejection.
  if (ps_start_utt(decoder) < 0) engineFailed("cannot start an utterance");
  // The whole utterance at once: the model's batch cepstral mean
  // normalisation then sees all of it.
  ps_process_raw(decoder, samples, count, FALSE, TRUE);
  ps_end_utt(decoder);
  result.frames = ps_get_n_frames(decoder);
  int32 score = 0;
  if (ps_get_hyp(decoder, &score) == nullptr) return result;
  for (ps_seg_t* seg = ps_seg_iter(decoder); seg != nullptr; seg = ps_seg_next(seg)) {
    int sf = 0;
    int ef = 0;
    ps_seg_frames(seg, &sf, &ef);
    int32 ascr = 0;
    int32 lscr = 0;
    int32 lback = 0;
    ps_seg_prob(seg, &ascr, &lscr, &lback);
    const char* word = ps_seg_word(seg);
    result.segments.push_back({word == nullptr ? "" : word, sf, ef, static_cast<double>(ascr)});
    result.acoustic += ascr;
  }
  return result;
}

double RecognitionEngine::nbestGap(int frames) {
  // The command search keeps the word lattice of its last utterance while
  // the other searches run, so the n-best list can be searched after them.
  if (ps_set_search(m_decoder, kCommandSearch) < 0) engineFailed("a search cannot be selected");
  // The first entry of the n-best list that is another phrase: how close
  // the grammar came to hearing something else.
  double result = RecognitionEvidence::kNbestGapCap;
  std::vector<std::string> best;
  int32 bestScore = 0;
  int depth = 0;
  for (ps_nbest_t* nbest = ps_nbest(m_decoder); nbest != nullptr; nbest = ps_nbest_next(nbest)) {
    int32 entryScore = 0;
    std::vector<std::string> words = hypWords(ps_nbest_hyp(nbest, &entryScore));
    if (depth == 0) {
      best = std::move(words);
      bestScore = entryScore;
    } else if (words != best) {
      const double gap = static_cast<double>(bestScore - entryScore) / std::max(frames, 1);
      result = std::clamp(gap, 0.0, RecognitionEvidence::kNbestGapCap);
      ps_nbest_free(nbest);
      break;
    }
    if (++depth >= kNbestDepth) {
      ps_nbest_free(nbest);
      break;
    }
  }
  return result;
}

Decoding RecognitionEngine::decode(const std::int16_t* samples, std::size_t count,
                                   const std::vector<double>& frameEnergyDb, const RejectionRule& rule) {
  if (!m_hasGrammar) {
    throw OrvimError(toInt(SpeechErrorNumber::NoGrammar), "No grammar is loaded");
  }
  Decoding result;
  const Pass commands = run(kCommandSearch, samples, count);
  result.passes.commands = true;
  for (const auto& seg : commands.segments) {
    if (!isFiller(seg.word.c_str())) {
      std::string base = seg.word.substr(0, seg.word.find('('));
      result.words.push_back(base);
    }
  }
  if (result.words.empty()) return result;
  const Pass phones = run(kPhoneSearch, samples, count);
  result.passes.phones = true;

  RecognitionEvidence& ev = result.evidence;
  ev.frames = std::max(commands.frames, 1);
  ev.scorePerFrame = (commands.acoustic - phones.acoustic) / ev.frames;

  // The phone loop's score spread evenly over the frames of each phone, so
  // that any stretch of frames can be compared with a word.
  std::vector<double> phoneFrame(static_cast<std::size_t>(ev.frames) + 1, 0.0);
  for (const auto& seg : phones.segments) {
    const int len = seg.endFrame - seg.startFrame + 1;
    for (int f = seg.startFrame; f <= seg.endFrame && f < static_cast<int>(phoneFrame.size()); ++f) {
      if (f >= 0) phoneFrame[static_cast<std::size_t>(f)] += seg.acoustic / len;
    }
  }
  bool firstWord = true;
  for (const auto& seg : commands.segments) {
    if (isFiller(seg.word.c_str())) continue;
    double reference = 0.0;
    for (int f = seg.startFrame; f <= seg.endFrame && f < static_cast<int>(phoneFrame.size()); ++f) {
      if (f >= 0) reference += phoneFrame[static_cast<std::size_t>(f)];
    }
    const double perFrame = (seg.acoustic - reference) / (seg.endFrame - seg.startFrame + 1);
    ev.worstWord = firstWord ? perFrame : std::min(ev.worstWord, perFrame);
    firstWord = false;
  }

  if (!frameEnergyDb.empty()) {
    std::vector<double> sorted = frameEnergyDb;
    std::sort(sorted.begin(), sorted.end());
    const auto at = [&](double q) {
      return sorted[static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1))];
    };
    ev.energyRangeDb = at(0.95) - at(0.10);
  }

  // Most sound the grammar maps onto a phrase is refused on the phone loop's
  // evidence alone; the later passes cost as much again.
  const auto refused = [&](bool freeWordsKnown) {
    const double bound = rule.upperBound(ev, freeWordsKnown, false);
    if (bound >= rule.threshold) return false;
    result.refusedEarly = true;
    result.bestPossibleScore = bound;
    return true;
  };
  if (refused(false)) return result;

  const Pass freeWords = run(kWordSearch, samples, count);
  result.passes.freeWords = true;
  for (const auto& seg : freeWords.segments) {
    if (!isFiller(seg.word.c_str())) result.freeWords.push_back(seg.word.substr(0, seg.word.find('(')));
  }
  const auto bySound = [this](std::vector<std::string> words) {
    for (auto& w : words) {
      if (const auto alike = m_soundsAlike.find(w); alike != m_soundsAlike.end()) w = alike->second;
    }
    return words;
  };
  const std::vector<std::string> heard = bySound(result.words);
  const std::vector<std::string> heardFree = bySound(result.freeWords);
  ev.agreesWithFreeWords = heardFree == heard;
  ev.freeWordDistance = static_cast<double>(editDistance(heard, heardFree)) / static_cast<double>(heard.size());
  if (refused(true)) return result;

  ev.nbestGap = nbestGap(commands.frames);
  result.passes.nbest = true;

  // A phrase that acts on the window must also win against the words that
  // sound like it; only when the rule would accept it, so the search runs
  // for few utterances.
  std::string phrase;
  for (const auto& word : result.words) phrase += (phrase.empty() ? "" : " ") + word;
  const bool strict = std::find(rule.strictPhrases.begin(), rule.strictPhrases.end(), phrase) !=
                      rule.strictPhrases.end();
  if (!strict || !rule.accepts(ev)) return result;
  const Pass rivals = run(rivalSearch(phrase).c_str(), samples, count);
  result.passes.rivals = true;
  for (const auto& seg : rivals.segments) {
    if (!isFiller(seg.word.c_str())) result.rivalWords.push_back(seg.word.substr(0, seg.word.find('(')));
  }
  // The grammar's own words in another order ("save toggle") are no
  // evidence against the phrase: only a rival word is.
  result.rivalHeard = std::any_of(result.rivalWords.begin(), result.rivalWords.end(), [&](const std::string& w) {
    return !std::binary_search(m_grammarWords.begin(), m_grammarWords.end(), w);
  });
  if (result.rivalHeard) {
    result.refusedEarly = true;
    result.bestPossibleScore = rule.score(ev);
  }
  return result;
}

}  // namespace orvim
