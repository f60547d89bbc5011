// Runs the corpus and test-audio scripts into a scratch folder and checks that
// what they write is what the voice tests and the benchmark rely on: 16 kHz
// mono 16-bit WAV clips with silence around them, a manifest that names every
// clip, and expected phrase texts the phrase interpreter acts on in full.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "voice/PhraseInterpreter.h"

namespace orvim {
namespace {

namespace fs = std::filesystem;

// One row of manifest.tsv, fields in column order. An empty expected text means nothing should be
// recognised; spoken is empty as well for clips of noise alone. The voice column reads
// voice/condition, or voice/group-condition in the phrasings corpus.
struct ManifestLine {
  std::string file;
  std::string expected;
  std::string voiceCondition;
  std::string spoken;
};

// The zero defaults make a file without a readable fmt chunk fail expectSpeechClipFormat.
struct WavClip {
  std::uint32_t sampleRate = 0;
  std::uint16_t channels = 0;
  std::uint16_t bitsPerSample = 0;
  std::uint16_t format = 0;
  std::vector<std::int16_t> samples;
};

// Builds the value from the highest byte down: the bytes 80 3E (hex) give 0x3E80, 16000. The at()
// call throws when the field runs past the end of the data.
std::uint32_t readLe(const std::string& bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) {
    // Without the unsigned cast, a byte of 0x80 or more could be sign-extended and overwrite the
    // higher bits.
    value = (value << 8) | static_cast<unsigned char>(bytes.at(at + static_cast<std::size_t>(i)));
  }
  return value;
}

// Walks the RIFF chunks instead of assuming a fixed 44-byte header, so extra chunks before or
// after the audio are skipped.
WavClip readWav(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  WavClip clip;
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
    ADD_FAILURE() << path << " is not a WAV file";
    // The empty clip lets the caller carry on; its format checks then fail as well.
    return clip;
  }
  // The first chunk follows the 12-byte RIFF header. A chunk header needs 8 bytes, so fewer left
  // over end the walk.
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id = bytes.substr(at, 4);
    const std::uint32_t size = readLe(bytes, at + 4, 4);
    if (id == "fmt ") {
      // The chunk body starts at offset 8: format tag at 0, channels at 2, sample rate at 4 and
      // bits per sample at 14 within it.
      clip.format = static_cast<std::uint16_t>(readLe(bytes, at + 8, 2));
      clip.channels = static_cast<std::uint16_t>(readLe(bytes, at + 10, 2));
      clip.sampleRate = readLe(bytes, at + 12, 4);
      clip.bitsPerSample = static_cast<std::uint16_t>(readLe(bytes, at + 22, 2));
    } else if (id == "data") {
      // Bounded by the chunk size and by the file, so a size larger than the real data stops at
      // the end of the file, and an odd last byte is ignored.
      for (std::size_t i = at + 8; i + 1 < at + 8 + size && i + 1 < bytes.size(); i += 2) {
        // The cast restores the sign: the bytes FE FF read as 65534 and become -2.
        clip.samples.push_back(static_cast<std::int16_t>(readLe(bytes, i, 2)));
      }
    }
    // Chunks are padded to an even length: a size of 5 moves on by 8 + 5 + 1 = 14 bytes.
    at += 8 + size + (size & 1u);
  }
  return clip;
}

std::vector<ManifestLine> readManifest(const fs::path& path) {
  std::vector<ManifestLine> lines;
  std::ifstream in(path);
  for (std::string text; std::getline(in, text);) {
    std::vector<std::string> columns;
    std::stringstream row(text);
    for (std::string column; std::getline(row, column, '\t');) {
      columns.push_back(column);
    }
    // Splitting with getline drops an empty last column, so a line ending in a tab gets it back
    // here. Noise clips, whose spoken text is empty, rely on this.
    if (!text.empty() && text.back() == '\t') {
      columns.emplace_back();
    }
    EXPECT_GE(columns.size(), 4u) << "manifest line: " << text;
    // A short line has already been reported; padding it keeps the four indexes below valid.
    columns.resize(4);
    lines.push_back({columns[0], columns[1], columns[2], columns[3]});
  }
  return lines;
}

// Every line's tab-separated columns; a trailing tab ends in an empty column.
std::vector<std::vector<std::string>> readTsv(const fs::path& path) {
  std::vector<std::vector<std::string>> lines;
  std::ifstream in(path);
  for (std::string text; std::getline(in, text);) {
    std::vector<std::string> columns;
    std::size_t start = 0;
    for (std::size_t tab = text.find('\t'); tab != std::string::npos; tab = text.find('\t', start)) {
      columns.push_back(text.substr(start, tab - start));
      start = tab + 1;
    }
    // After a trailing tab start equals the text length and substr gives an empty string, so no
    // special case is needed. An empty line gives one empty column, so a row is never without a
    // front().
    columns.push_back(text.substr(start));
    lines.push_back(columns);
  }
  return lines;
}

// Counts spaces and adds one, so words must be parted by single spaces: "three equals" gives 2. An
// empty text gives 1.
std::size_t wordCount(const std::string& text) {
  std::size_t count = 1;
  for (char c : text) {
    count += c == ' ' ? 1 : 0;
  }
  return count;
}

// A fresh scratch folder per test, removed afterwards.
class AudioTools : public ::testing::Test {
protected:
  // GoogleTest builds the fixture while the test is already current, so its name is available here
  // and keeps the tests' folders apart.
  fs::path m_scratch = fs::temp_directory_path() /
                       ("orvim-voice-audio-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                        "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());

  void SetUp() override {
    // Clears what a run that ended before TearDown may have left behind.
    fs::remove_all(m_scratch);
    fs::create_directories(m_scratch);
  }
  void TearDown() override { fs::remove_all(m_scratch); }

  // Takes the tool's name and arguments as one shell command. The fatal check needs a void
  // function and leaves only this helper, so a calling test goes on after a failed tool and meets
  // missing files.
  static void runTool(const std::string& commandLine) {
    // Only standard output is dropped; the tool's error messages still reach the test log.
    const std::string full = std::string(ORVIM_SOURCE_DIR) + "/tools/" + commandLine + " >/dev/null";
    ASSERT_EQ(std::system(full.c_str()), 0) << full;
  }

  // Returns the folder even when the tool failed, because a fatal check cannot be used in a
  // function that returns a value.
  fs::path makeCorpus(int seed, const std::string& name) {
    const fs::path out = m_scratch / name;
    runTool("make-voice-corpus --size small --seed " + std::to_string(seed) + " --out " + out.string());
    return out;
  }
};

void expectSpeechClipFormat(const fs::path& file, const WavClip& clip) {
  EXPECT_EQ(clip.format, 1) << file << ": PCM";
  EXPECT_EQ(clip.sampleRate, 16000u) << file;
  EXPECT_EQ(clip.channels, 1) << file;
  EXPECT_EQ(clip.bitsPerSample, 16) << file;
}

// Silence allows sox's dither: no sample beyond +-2 (about -84 dBFS).
constexpr int kSilenceFloor = 2;

// The first stretch of a clip holds no sample louder than floor.
bool quietAtStart(const WavClip& clip, double seconds, int floor) {
  const auto count = static_cast<std::size_t>(seconds * 16000);
  // A clip shorter than the stretch does not count as quiet, so a truncated file fails the silence
  // checks.
  if (clip.samples.size() < count) {
    return false;
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (clip.samples[i] > floor || clip.samples[i] < -floor) {
      return false;
    }
  }
  return true;
}

// RMS in dBFS of the samples from one time to another (seconds).
double rmsDb(const WavClip& clip, double from, double to) {
  // Clamped first, since converting a negative double to an unsigned type is undefined.
  const auto first = static_cast<std::size_t>(std::max(0.0, from) * 16000);
  const auto last = std::min(clip.samples.size(), static_cast<std::size_t>(to * 16000));
  double power = 0;
  for (std::size_t i = first; i < last; ++i) {
    power += static_cast<double>(clip.samples[i]) * clip.samples[i];
  }
  // The inner limit avoids a division by zero for an empty stretch, and 1e-3 keeps the logarithm
  // finite: pure zeros give about -120 dB. A constant level of 3277, a tenth of full scale, gives
  // about -20 dB.
  return 10 * std::log10(std::max(power / static_cast<double>(std::max<std::size_t>(1, last - first)), 1e-3) /
                         (32768.0 * 32768.0));
}

// Largest magnitude in the stretch, cut to the clip's length. A stretch wholly past the end gives
// 0, which passes as quiet and fails as speech.
int peakBetween(const WavClip& clip, double from, double to) {
  int peak = 0;
  const auto last = std::min(clip.samples.size(), static_cast<std::size_t>(to * 16000));
  for (auto i = static_cast<std::size_t>(std::max(0.0, from) * 16000); i < last; ++i) {
    peak = std::max(peak, std::abs(static_cast<int>(clip.samples[i])));
  }
  return peak;
}

// A spoken phrase text is acted on in full: window actions, the power
// phrase, or one keypad command per word.
bool readInFull(const std::string& expected) {
  const PhraseAction action = interpretPhrase(expected);
  // Keys are counted only for the Keys kind. The power phrase yields the single Power key however
  // many words it has, so it is matched before the count; "five plus three equals" needs four
  // keys.
  return action.kind != PhraseAction::Kind::Keys ||
         action == PhraseAction{PhraseAction::Kind::Keys, {KeypadCommand::Power}} ||
         action.keys.size() == wordCount(expected);
}

TEST_F(AudioTools, SmallCorpusClipsMatchTheManifest) {
  const fs::path corpus = makeCorpus(3, "corpus");
  const std::vector<ManifestLine> lines = readManifest(corpus / "manifest.tsv");
  ASSERT_FALSE(lines.empty());
  int commands = 0;
  int outOfGrammar = 0;
  int noiseOnly = 0;
  for (const ManifestLine& line : lines) {
    const WavClip clip = readWav(corpus / line.file);
    expectSpeechClipFormat(line.file, clip);
    // 9600 samples, 0.6 s.
    EXPECT_GE(clip.samples.size(), 16000u * 6 / 10) << line.file;
    const bool noise = line.voiceCondition.starts_with("noise/");
    // Compares the text before the first underscore with the text before the slash: a file
    // starting "flite-slt_" belongs to "flite-slt/clean". A voice name must therefore hold no
    // underscore.
    EXPECT_EQ(line.file.substr(0, line.file.find('_')), line.voiceCondition.substr(0, line.voiceCondition.find('/')))
        << "the folder names the voice: " << line.file;
    if (noise) {
      ++noiseOnly;
      EXPECT_EQ(line.expected, "") << line.file;
      EXPECT_EQ(line.spoken, "") << line.file;
    } else if (line.expected.empty()) {
      ++outOfGrammar;
      EXPECT_NE(line.spoken, "") << line.file;
    } else {
      ++commands;
    }
    // Limited to the clean condition, because a floor of 2 leaves no room for added noise.
    if (line.voiceCondition.ends_with("/clean")) {
      EXPECT_TRUE(quietAtStart(clip, 0.3, kSilenceFloor)) << line.file << " starts with 0.3 s of silence";
    }
    // Passing the clip's own length asks whether the whole clip stays within 100. An empty clip
    // counts as quiet and fails here.
    EXPECT_FALSE(quietAtStart(clip, static_cast<double>(clip.samples.size()) / 16000, 100))
        << line.file << " holds sound";
  }
  // Shows that the three branches above were each taken at least once.
  EXPECT_GT(commands, 0);
  EXPECT_GT(outOfGrammar, 0);
  EXPECT_GT(noiseOnly, 0);
}

// An expected text the interpreter reads only in part would count a correct
// recognition as a different command.
TEST_F(AudioTools, ExpectedTextsAreReadInFullByTheInterpreter) {
  std::vector<ManifestLine> lines;
  // Several seeds are pooled so that more of the tool's possible texts are tried; each needs its
  // own folder.
  for (int seed : {5, 6, 7}) {
    const std::vector<ManifestLine> more = readManifest(makeCorpus(seed, "corpus" + std::to_string(seed)) / "manifest.tsv");
    lines.insert(lines.end(), more.begin(), more.end());
  }
  for (const ManifestLine& line : lines) {
    if (line.expected.empty()) {
      continue;
    }
    const PhraseAction action = interpretPhrase(line.expected);
    // These are the same three cases as in readInFull, written out; a change to the rule belongs
    // in both places.
    const bool windowAction = action.kind != PhraseAction::Kind::Keys;
    const bool powerPhrase = action == PhraseAction{PhraseAction::Kind::Keys, {KeypadCommand::Power}};
    EXPECT_TRUE(windowAction || powerPhrase || action.keys.size() == wordCount(line.expected))
        << "\"" << line.expected << "\" (spoken \"" << line.spoken << "\")";
  }
}

// The corpus tool checks its number words ("three hundred and five" shown as
// "three zero five", 0 to 999,999) and the phrase texts of commands said in
// one breath against its own tables.
TEST_F(AudioTools, NumberWordsAndPhraseTextsPassTheCorpusSelfTest) {
  // The exit status is the whole verdict: a failed self-test must end nonzero for runTool to
  // notice.
  runTool("make-voice-corpus --self-test");
}

// The benchmark reports by the group in the voice column and interprets each
// "|"-separated phrase of an expected text in turn: a phrase the interpreter
// reads only in part would count a correct recognition as wrong.
TEST_F(AudioTools, PhrasingClipsNameTheirGroupAndHoldPhrasesReadInFull) {
  const fs::path out = m_scratch / "phrasings";
  runTool("make-voice-corpus --phrasings --size small --seed 4 --out " + out.string());
  const std::set<std::string> conditions = {"clean", "white20", "pink20", "white10", "quiet"};
  std::map<std::string, int> clipsOf;
  for (const ManifestLine& line : readManifest(out / "manifest.tsv")) {
    const std::size_t slash = line.voiceCondition.find('/');
    // The search starts at the slash because voice names hold dashes too. In
    // "flite-slt/numbers-white20" the slash is at 9 and the dash at 17, so the group is the 7
    // characters from 10, "numbers". Without a slash the search finds nothing, and the check below
    // ends the test.
    const std::size_t dash = line.voiceCondition.find('-', slash);
    ASSERT_NE(dash, std::string::npos) << line.voiceCondition;
    const std::string group = line.voiceCondition.substr(slash + 1, dash - slash - 1);
    ++clipsOf[group];
    EXPECT_EQ(conditions.count(line.voiceCondition.substr(dash + 1)), 1u) << line.voiceCondition;
    EXPECT_EQ(line.file.substr(0, line.file.find('_')), line.voiceCondition.substr(0, slash)) << line.file;
    const WavClip clip = readWav(out / line.file);
    expectSpeechClipFormat(line.file, clip);
    EXPECT_FALSE(quietAtStart(clip, static_cast<double>(clip.samples.size()) / 16000, 100)) << line.file;
    EXPECT_NE(line.spoken, "") << line.file;
    if (group == "oog") {
      EXPECT_EQ(line.expected, "") << "\"" << line.spoken << "\" is refused";
      // Out-of-grammar clips have no phrases to split, and the check below would stop the test on
      // their empty text.
      continue;
    }
    ASSERT_NE(line.expected, "") << "\"" << line.spoken << "\" is a command";
    std::stringstream phrases(line.expected);
    int count = 0;
    for (std::string phrase; std::getline(phrases, phrase, '|'); ++count) {
      EXPECT_TRUE(readInFull(phrase)) << "\"" << phrase << "\" of \"" << line.expected << "\"";
    }
    // Splitting with getline loses an empty phrase after a final bar: "two|" counts 1 phrase while
    // its bar calls for 2, so the stray bar is caught.
    EXPECT_EQ(count, 1 + std::count(line.expected.begin(), line.expected.end(), '|')) << line.expected;
    // An expression such as "two|to the power of|three equals" gives three phrases; the other
    // groups hold one phrase per clip.
    if (group == "inside") {
      EXPECT_GE(count, 2) << "a phrase inside an expression stands on its own: " << line.expected;
    } else {
      EXPECT_EQ(count, 1) << line.expected;
    }
  }
  // Comparing the whole map fixes the set of groups as well as the three clips of each, so a
  // change to what the small size produces has to be matched here.
  EXPECT_EQ(clipsOf, (std::map<std::string, int>{
                         {"numbers", 3}, {"synonyms", 3}, {"inside", 3}, {"digits", 3}, {"oog", 3}}));
}

TEST_F(AudioTools, SameSeedGivesTheSameCorpusAnotherSeedOtherTexts) {
  const fs::path first = makeCorpus(11, "first");
  const fs::path again = makeCorpus(11, "again");
  const fs::path other = makeCorpus(12, "other");
  const std::vector<ManifestLine> firstLines = readManifest(first / "manifest.tsv");
  const std::vector<ManifestLine> againLines = readManifest(again / "manifest.tsv");
  const std::vector<ManifestLine> otherLines = readManifest(other / "manifest.tsv");
  // Fatal, because the loop indexes both lists with one counter.
  ASSERT_EQ(firstLines.size(), againLines.size());
  std::set<std::string> firstSpoken;
  for (std::size_t i = 0; i < firstLines.size(); ++i) {
    EXPECT_EQ(firstLines[i].file, againLines[i].file);
    EXPECT_EQ(firstLines[i].spoken, againLines[i].spoken);
    // Compares decoded samples, so a difference in other parts of the WAV files would not matter.
    EXPECT_EQ(readWav(first / firstLines[i].file).samples, readWav(again / againLines[i].file).samples)
        << firstLines[i].file;
    firstSpoken.insert(firstLines[i].spoken);
  }
  int differing = 0;
  for (const ManifestLine& line : otherLines) {
    // Counts texts of seed 12 that seed 11 never produced. One is enough, as the two corpora may
    // share phrases, and noise clips have the same empty text in both.
    differing += firstSpoken.count(line.spoken) == 0 ? 1 : 0;
  }
  EXPECT_GT(differing, 0);
}

// Adaptation corpora leave voices out; held-out corpora keep only those, and
// can carry effects the usual conditions never have.
TEST_F(AudioTools, VoiceSubsetsAndEffects) {
  // Ends in the --out option, so the folder has to come directly after it and further options
  // after that.
  const std::string tool = "make-voice-corpus --size small --seed 3 --out ";
  runTool(tool + (m_scratch / "without").string() + " --exclude-voices flite-slt --effects");
  runTool(tool + (m_scratch / "only").string() + " --voices flite-slt");
  const std::set<std::string> effects = {"tempo", "pitch", "phone", "reverb", "brown15"};
  std::set<std::string> voicesWithout;
  for (const ManifestLine& line : readManifest(m_scratch / "without" / "manifest.tsv")) {
    voicesWithout.insert(line.voiceCondition.substr(0, line.voiceCondition.find('/')));
    // With --effects every clip's condition, noise clips included, must be one of the five
    // effects.
    EXPECT_EQ(effects.count(line.voiceCondition.substr(line.voiceCondition.find('/') + 1)), 1u) << line.voiceCondition;
    expectSpeechClipFormat(line.file, readWav(m_scratch / "without" / line.file));
  }
  // Noise clips appear in both sets: neither voice option removes them.
  EXPECT_EQ(voicesWithout, (std::set<std::string>{"espeak-en-us", "festival-kal", "noise"}));
  std::set<std::string> voicesOnly;
  for (const ManifestLine& line : readManifest(m_scratch / "only" / "manifest.tsv")) {
    voicesOnly.insert(line.voiceCondition.substr(0, line.voiceCondition.find('/')));
  }
  EXPECT_EQ(voicesOnly, (std::set<std::string>{"flite-slt", "noise"}));
  // Run directly because runTool would report the nonzero exit expected here. Standard error is
  // silenced too, to keep the refusal out of the test log.
  const std::string unknown = std::string(ORVIM_SOURCE_DIR) + "/tools/" + tool + (m_scratch / "bad").string() +
                              " --voices nobody >/dev/null 2>&1";
  EXPECT_NE(std::system(unknown.c_str()), 0);
}

// The room benchmark scores recognitions against these spans: a span off the
// speech, overlapping another or past the end of its file scores a correct
// recognition as wrong. Quiet sessions pin the edges to within 10 ms: hiss
// just outside, speech just inside.
TEST_F(AudioTools, SessionSpansLieOnTheSpeech) {
  const fs::path out = m_scratch / "sessions";
  runTool("make-voice-corpus --sessions --size small --seed 3 --jobs 4 --out " + out.string());
  // Info rows keyed by session file. The columns read below are 1 folder, 2 voice, 3 rate, 4 kind,
  // 5 background, 6 length in seconds and 7 number of spans.
  std::map<std::string, std::vector<std::string>> infoOf;
  for (const std::vector<std::string>& columns : readTsv(out / "sessions-info.tsv")) {
    ASSERT_EQ(columns.size(), 9u) << columns.front();
    infoOf[columns[0]] = columns;
  }
  std::map<std::string, std::vector<std::pair<double, double>>> spansOf;
  std::map<std::string, int> emptyRowsOf;
  for (const std::vector<std::string>& row : readTsv(out / "sessions.tsv")) {
    ASSERT_EQ(row.size(), 4u) << row.front();
    // Has to come before the lookup: operator[] would insert an empty row for an unknown file, and
    // info[1] would then read past its end.
    ASSERT_EQ(infoOf.count(row[0]), 1u) << row[0] << " is in sessions-info.tsv";
    const std::vector<std::string>& info = infoOf[row[0]];
    const std::string name = fs::path(row[0]).filename().string();
    EXPECT_EQ(row[0].substr(0, row[0].find('/')), info[1]) << "the folder is the label";
    // A dash in place of the start time marks a session without speech, which has no end time,
    // text or voice either.
    if (row[1] == "-") {
      EXPECT_EQ(row[2], "-");
      EXPECT_EQ(row[3], "");
      EXPECT_EQ(info[2], "none");
      EXPECT_TRUE(name.starts_with("none_")) << row[0];
      ++emptyRowsOf[row[0]];
      // Skips the number parsing below, since std::stod throws on "-".
      continue;
    }
    EXPECT_TRUE(name.starts_with(info[2] + "_" + info[3] + "_")) << row[0] << " names voice and rate";
    EXPECT_TRUE(readInFull(row[3])) << "\"" << row[3] << "\" in " << row[0];
    // Spans keep the order of the rows; the checks below need them in order of time.
    spansOf[row[0]].push_back({std::stod(row[1]), std::stod(row[2])});
  }

  std::set<std::string> kinds;
  int quietSpans = 0;
  for (const auto& [file, info] : infoOf) {
    kinds.insert(info[4]);
    const WavClip session = readWav(out / file);
    expectSpeechClipFormat(file, session);
    const double seconds = static_cast<double>(session.samples.size()) / 16000;
    // 0.001 s allows a difference of 16 samples.
    EXPECT_NEAR(seconds, std::stod(info[6]), 0.001) << file;
    if (info[4] == "alone") {
      // A missing entry reads as 0, so a session without its dash row fails, as does one with two.
      EXPECT_EQ(emptyRowsOf[file], 1) << file << " has one row";
      EXPECT_EQ(spansOf.count(file), 0u) << file;
      EXPECT_GE(seconds, 20.0) << file;
      continue;
    }
    const std::vector<std::pair<double, double>>& spans = spansOf[file];
    EXPECT_EQ(std::to_string(spans.size()), info[7]) << file;
    // End of the previous span, or the start of the file for the first one.
    double before = 0;
    for (const auto& [start, end] : spans) {
      // At least a second of background rules out overlapping and unordered spans in one check:
      // after a span ending at 4.2 s the next may start at 5.2 s.
      EXPECT_GE(start, before + 1.0) << file << ": background before the span at " << start;
      EXPECT_LT(start, end) << file;
      EXPECT_LE(end, seconds) << file;
      // 3 dB is about twice the power. The background is measured from the end of the previous
      // span up to this one.
      EXPECT_GT(rmsDb(session, start, end), rmsDb(session, before, start) + 3)
          << file << ": the span at " << start << " is louder than the background before it";
      if (info[5] == "quiet") {
        ++quietSpans;
        // For a span starting at 2.0 s, the stretch from 1.95 to 1.999 s must stay below 80, and a
        // sample above 80 must follow by 2.01 s. The last millisecond before the edge is left out
        // as tolerance; the end of the span is checked the same way in reverse.
        EXPECT_LT(peakBetween(session, start - 0.05, start - 0.001), 80) << file << " hiss before " << start;
        EXPECT_GT(peakBetween(session, start, start + 0.01), 80) << file << " speech from " << start;
        EXPECT_GT(peakBetween(session, end - 0.01, end), 80) << file << " speech up to " << end;
        EXPECT_LT(peakBetween(session, end + 0.001, end + 0.05), 80) << file << " hiss after " << end;
      }
      before = end;
    }
  }
  EXPECT_EQ(kinds, (std::set<std::string>{"alone", "commands", "long", "single"}));
  // Without a quiet session the edge checks would never have run.
  EXPECT_GT(quietSpans, 0);
}

// The same seed gives the same sessions however many jobs share the work.
TEST_F(AudioTools, SameSeedGivesTheSameSessions) {
  const std::string tool = "make-voice-corpus --sessions --size small --seed 8 --out ";
  runTool(tool + (m_scratch / "one").string() + " --jobs 1");
  runTool(tool + (m_scratch / "four").string() + " --jobs 4");
  const auto rows = readTsv(m_scratch / "one" / "sessions.tsv");
  // Keeps the comparison below from passing on two empty tables.
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows, readTsv(m_scratch / "four" / "sessions.tsv"));
  EXPECT_EQ(readTsv(m_scratch / "one" / "sessions-info.tsv"), readTsv(m_scratch / "four" / "sessions-info.tsv"));
  for (const auto& row : readTsv(m_scratch / "one" / "sessions-info.tsv")) {
    // The paths in the table are relative to the output folder, so one row finds the file in both.
    EXPECT_EQ(readWav(m_scratch / "one" / row[0]).samples, readWav(m_scratch / "four" / row[0]).samples) << row[0];
  }
}

TEST_F(AudioTools, TestAudioHasTheEndToEndClips) {
  runTool("make-test-audio " + m_scratch.string());
  const std::vector<ManifestLine> lines = readManifest(m_scratch / "manifest.tsv");
  std::vector<std::string> expected;
  for (const ManifestLine& line : lines) {
    // Joining name and text lets one comparison cover the clips, their order and their texts, and
    // a mismatch prints readably.
    expected.push_back(line.file + " -> " + line.expected);
    const WavClip clip = readWav(m_scratch / line.file);
    expectSpeechClipFormat(line.file, clip);
    // 6400 samples, none beyond 2 in magnitude.
    EXPECT_TRUE(quietAtStart(clip, 0.4, kSilenceFloor)) << line.file << " starts with silence";
  }
  // The last entry ends in a space because goforward.wav has no expected text: it is the clip that
  // must be refused.
  EXPECT_EQ(expected, (std::vector<std::string>{
                          "five-plus-three-equals.wav -> five plus three equals",
                          "save-colors.wav -> save colors",
                          "exit.wav -> exit",
                          "two-nine-three-four-zero.wav -> two nine three four zero",
                          "goforward.wav -> ",
                      }));
}

}  // namespace
}  // namespace orvim
