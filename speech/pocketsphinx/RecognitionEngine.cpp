#include "speech/pocketsphinx/RecognitionEngine.h"

#include <pocketsphinx.h>
#include <fsg_model.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string_view>

#include "core/OrvimError.h"
#include "speech/pocketsphinx/RejectionRule.h"
#include "speech/pocketsphinx/WordGraph.h"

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

std::string phoneWord(const char* phone) { return std::string("phone_") + phone; }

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
  throw OrvimError(toInt(ErrorNumber::EngineFailed), "The speech recogniser failed: " + what);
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

namespace {

// The trial program: beside the running program (as installed), else where
// the build put it. Empty when neither is there.
std::string modelTrialProgram() {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const auto beside = self.parent_path() / "orvim-model-trial";
    if (::access(beside.c_str(), X_OK) == 0) return beside.string();
  }
#ifdef ORVIM_MODEL_TRIAL_BUILT
  if (::access(ORVIM_MODEL_TRIAL_BUILT, X_OK) == 0) return ORVIM_MODEL_TRIAL_BUILT;
#endif
  return {};
}

}  // namespace

std::optional<std::string> RecognitionEngine::libraryEndsLoading(const SpeechModelPaths& paths) {
  // A program of its own rather than a fork of this one: the calculator has
  // threads, and after fork() the child may only call what is safe in a
  // signal handler, which loading a model is not (a lock another thread held
  // at the fork stays locked in the child for ever).
  const std::string program = modelTrialProgram();
  if (program.empty()) return std::nullopt;  // no trial to run: the load itself will tell
  std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(paths.acousticModelDir.c_str()),
                             const_cast<char*>(paths.dictionaryPath.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The library's complaints go to the trial's own log, not the user's terminal.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  const int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return std::nullopt;  // no child to try in: the load itself will tell
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 3)) return std::nullopt;
  return WIFSIGNALED(status) ? "the recogniser's library crashed loading the model in " + paths.acousticModelDir +
                                   " (signal " + std::to_string(WTERMSIG(status)) + ")"
                             : "the recogniser's library gave up on the model in " + paths.acousticModelDir +
                                   " (it ended with status " + std::to_string(WEXITSTATUS(status)) + ")";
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

void RecognitionEngine::startStream() {
  if (ps_start_stream(m_decoder) < 0) engineFailed("cannot start a stream");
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

DecodedPass RecognitionEngine::run(const char* search, const std::int16_t* samples, std::size_t count) {
  ps_decoder_t* decoder = m_decoder;
  DecodedPass result;
  if (ps_set_search(decoder, search) < 0) engineFailed("a search cannot be selected");
  // No new stream: the front end's noise estimate (spectral subtraction)
  // carries over from what the decoder heard before, here the earlier
  // passes over this utterance and the utterances before it since the last
  // startStream() (the pipeline's reset). Restarting it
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
  // The list up to its first entry that is another phrase (all the gap
  // needs), at most kNbestDepth entries deep.
  std::vector<NbestEntry> entries;
  for (ps_nbest_t* nbest = ps_nbest(m_decoder); nbest != nullptr; nbest = ps_nbest_next(nbest)) {
    int32 entryScore = 0;
    std::vector<std::string> words = hypWords(ps_nbest_hyp(nbest, &entryScore));
    entries.push_back({std::move(words), entryScore});
    if (entries.back().words != entries.front().words || static_cast<int>(entries.size()) >= kNbestDepth) {
      ps_nbest_free(nbest);
      break;
    }
  }
  return orvim::nbestGap(entries, frames);
}

Decoding RecognitionEngine::decode(const std::int16_t* samples, std::size_t count,
                                   const std::vector<double>& frameEnergyDb, const RejectionRule& rule) {
  if (!m_hasGrammar) {
    throw OrvimError(toInt(ErrorNumber::NoGrammar), "No grammar is loaded");
  }
  Decoding result;
  const DecodedPass commands = run(kCommandSearch, samples, count);
  result.passes.commands = true;
  result.words = wordsOf(commands);
  if (result.words.empty()) return result;
  const DecodedPass phones = run(kPhoneSearch, samples, count);
  result.passes.phones = true;

  RecognitionEvidence& ev = result.evidence;
  ev.frames = std::max(commands.frames, 1);
  ev.scorePerFrame = scorePerFrame(commands, phones);
  ev.worstWord = worstWord(commands, phones);
  ev.energyRangeDb = energyRangeDb(frameEnergyDb);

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

  const DecodedPass freeWords = run(kWordSearch, samples, count);
  result.passes.freeWords = true;
  result.freeWords = wordsOf(freeWords);
  ev.agreesWithFreeWords = agreesWithFreeWords(result.words, result.freeWords, m_soundsAlike);
  ev.freeWordDistance = freeWordDistance(result.words, result.freeWords, m_soundsAlike);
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
  const DecodedPass rivals = run(rivalSearch(phrase).c_str(), samples, count);
  result.passes.rivals = true;
  result.rivalWords = wordsOf(rivals);
  result.rivalHeard = rivalHeard(result.rivalWords, m_grammarWords);
  if (result.rivalHeard) {
    result.refusedEarly = true;
    result.bestPossibleScore = rule.score(ev);
  }
  return result;
}

}  // namespace orvim
