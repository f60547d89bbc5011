// The rejection evidence computed from decoded passes made by hand: the
// scores against the phone loop, the energy range, the comparison with the
// free word loop, the n-best gap and the rival words.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "speech/pocketsphinx/RecognitionEvidence.h"

namespace orvim {
namespace {

using Words = std::vector<std::string>;

// The frame count is passed in rather than worked out from the segments, so a case can claim 0
// frames or differ from the spans it lists. The pass's acoustic score is the sum of its segments'
// scores, which keeps the total and its parts consistent.
DecodedPass pass(std::vector<DecodedPass::Segment> segments, int frames) {
  DecodedPass p;
  p.frames = frames;
  // The sum must come before the move below, which leaves the parameter without its segments.
  for (const auto& s : segments) p.acoustic += s.acoustic;
  p.segments = std::move(segments);
  return p;
}

TEST(RecognitionEvidence, WordsOfAPassLeaveOutFillersAndAlternatePronunciations) {
  // Fillers come in three spellings here: angle brackets, square brackets and "(NULL)". "plus(2)"
  // also holds parentheses but has to survive as "plus", so parentheses alone must not mark a
  // filler.
  const DecodedPass p = pass({{"<s>", 0, 2, -10},
                              {"five", 3, 20, -100},
                              {"[NOISE]", 21, 25, -30},
                              {"plus(2)", 26, 40, -90},
                              {"<sil>", 41, 45, -20},
                              {"three", 46, 60, -80},
                              {"(NULL)", 61, 61, 0},
                              {"</s>", 62, 64, -10}},
                             65);
  EXPECT_EQ(wordsOf(p), (Words{"five", "plus", "three"}));
}

TEST(RecognitionEvidence, ScorePerFrameIsTheCommandPathAgainstThePhoneLoop) {
  struct Case {
    const char* name;
    double commands;
    double phones;
    int frames;
    double expected;
  };
  // The rows work out as (-3000 + 2500) / 100 = -5, (-1000 + 1200) / 40 = 5 and (-30 + 40) / 1 =
  // 10. The last shows the divisor raised to 1, which avoids a division by zero.
  const Case cases[] = {
      {"per frame of the utterance", -3000, -2500, 100, -5.0},
      {"better than the phone loop", -1000, -1200, 40, 5.0},
      {"no frames count as one", -30, -40, 0, 10.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both passes get the same frame count, and the one-segment spans of 0 to 1 play no part in
    // the expected values.
    EXPECT_DOUBLE_EQ(scorePerFrame(pass({{"two", 0, 1, c.commands}}, c.frames), pass({{"phone_T", 0, 1, c.phones}}, c.frames)),
                     c.expected);
  }
}

// Segment bounds are inclusive, so 0 to 9 is ten frames, and a phone that a word covers only
// partly counts for the frames they share.
TEST(RecognitionEvidence, WorstWordComparesEachWordWithThePhoneLoopOverItsFrames) {
  // Phone scores spread evenly: -20 a frame over 0..9, -10 over 10..19, -30
  // over 20..29.
  const DecodedPass phones = pass({{"phone_T", 0, 9, -200}, {"phone_UW", 10, 19, -100}, {"phone_P", 20, 29, -300}}, 30);
  struct Case {
    const char* name;
    DecodedPass commands;
    DecodedPass phones;
    double expected;
  };
  // The worst word is last in the first row and first in the second, so neither position can pass
  // by luck. In the second, "plus" gives -650 / 15 while "two" gives (-300 + 350) / 15, above 0.
  const Case cases[] = {
      // "two" over 5..14: (-400 - (5 * -20 + 5 * -10)) / 10 = -25; "plus" over
      // 15..29: (-900 - (5 * -10 + 10 * -30)) / 15 = -550 / 15. The silence
      // would be worse still, (-1000 - 5 * -20) / 5, but is no word.
      {"the weakest word, fillers left out",
       pass({{"<sil>", 0, 4, -1000}, {"two", 5, 14, -400}, {"plus(2)", 15, 29, -900}}, 30), phones, -550.0 / 15},
      {"the weakest word first", pass({{"plus", 0, 14, -900}, {"two", 15, 29, -300}}, 30), phones,
       (-900.0 - (10 * -20 + 5 * -10)) / 15},
      // A word that beats the phone loop scores above 0; the phone loop's
      // frames after the utterance's end are not counted.
      {"one word, better than the phone loop", pass({{"exit", 0, 9, -100}}, 10), pass({{"phone_EH", 0, 19, -400}}, 20),
       (-100.0 - 10 * -20) / 10},
      {"no words", pass({{"<sil>", 0, 29, -500}}, 30), phones, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Expected values such as -550.0 / 15 have no exact double, so the comparison allows a few
    // units in the last place.
    EXPECT_DOUBLE_EQ(worstWord(c.commands, c.phones), c.expected);
  }
}

TEST(RecognitionEvidence, EnergyRangeIsTheSpreadBetweenTwoPercentiles) {
  struct Case {
    const char* name;
    std::vector<double> energies;
    double expected;
  };
  // The percentiles are actual samples, not interpolated. With ten frames the 95th sits at 0.95 *
  // 9 = 8.55, rounded down to index 8 (value 9), and the 10th at 0.9, index 0 (value 1).
  // Interpolating would give 7.65 instead of 8.
  const Case cases[] = {
      {"no frames", {}, 0.0},
      {"one frame", {42.0}, 0.0},
      // 21 frames: the 95th percentile is the 20th lowest (19), the 10th the
      // third lowest (2), whatever order they come in.
      {"21 frames out of order",
       {20, 3, 0, 19, 7, 1, 18, 2, 17, 4, 16, 5, 15, 6, 14, 8, 13, 9, 12, 10, 11},
       17.0},
      {"ten frames", {10, 1, 9, 2, 8, 3, 7, 4, 6, 5}, 9.0 - 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(energyRangeDb(c.energies), c.expected);
  }
}

TEST(RecognitionEvidence, FreeWordsAreComparedBySound) {
  // The map holds one direction only, yet rows with "to" on either side must agree, so the mapping
  // has to cover both word lists.
  const std::map<std::string, std::string> soundsAlike = {{"to", "two"}};
  struct Case {
    const char* name;
    Words words;
    Words freeWords;
    bool agrees;
    double distance;
  };
  // Distance is whole-word edits divided by the length of the first list, the recognised words.
  // One extra free word against "save colors" is 1 / 2, not 1 / 3, and swapping two words costs
  // two edits, 2 / 2.
  const Case cases[] = {
      {"the same words", {"five", "plus", "three"}, {"five", "plus", "three"}, true, 0.0},
      {"a word that sounds the same", {"two"}, {"to"}, true, 0.0},
      {"the other way round", {"to", "the", "power", "of"}, {"two", "the", "power", "of"}, true, 0.0},
      {"a word missing", {"five", "plus", "three"}, {"five", "three"}, false, 1.0 / 3},
      {"nothing heard", {"exit"}, {}, false, 1.0},
      {"another order", {"one", "two"}, {"two", "one"}, false, 1.0},
      {"a word more", {"save", "colors"}, {"save", "colors", "exit"}, false, 0.5},
      {"another word", {"six"}, {"sixty"}, false, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(agreesWithFreeWords(c.words, c.freeWords, soundsAlike), c.agrees);
    EXPECT_DOUBLE_EQ(freeWordDistance(c.words, c.freeWords, soundsAlike), c.distance);
  }
}

TEST(RecognitionEvidence, NbestGapIsTheMarginToTheFirstOtherPhrase) {
  // With no differing phrase to compare, the gap is this cap, the same as for a very distant
  // rival.
  const double cap = RecognitionEvidence::kNbestGapCap;
  struct Case {
    const char* name;
    std::vector<NbestEntry> nbest;
    int frames;
    double expected;
  };
  // List order decides which rival counts: "to the" at -1100 gives 100 / 50 = 2, although the
  // later "six" at -1001 scores closer. The literal rows also bound the cap: it must be at least 3
  // for the last row and at most 1000 / 50 = 20 for the capped one.
  const Case cases[] = {
      {"no list", {}, 50, cap},
      {"the best alone", {{{"two"}, -1000}}, 50, cap},
      {"no other phrase", {{{"two"}, -1000}, {{"two"}, -1010}, {{"two"}, -1020}}, 50, cap},
      {"past entries of the same words", {{{"two"}, -1000}, {{"two"}, -1005}, {{"to", "the"}, -1100}, {{"six"}, -1001}},
       50, 2.0},
      {"capped", {{{"exit"}, -1000}, {{"six"}, -2000}}, 50, cap},
      {"never below 0", {{{"exit"}, -1000}, {{"six"}, -900}}, 50, 0.0},
      {"no frames count as one", {{{"exit"}, -10}, {{"six"}, -13}}, 0, 3.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(nbestGap(c.nbest, c.frames), c.expected);
  }
}

TEST(RecognitionEvidence, OnlyAWordOutsideTheGrammarIsARival) {
  const Words grammarWords = {"colors", "exit", "save", "toggle"};
  struct Case {
    const char* name;
    Words rivalWords;
    bool heard;
  };
  // Membership is tested word by word, so a sequence that is no phrase still passes if the grammar
  // has its words. One outside word is enough, and "exits" does not match "exit".
  const Case cases[] = {
      {"nothing", {}, false},
      {"the phrase", {"save", "colors"}, false},
      {"grammar words in another order", {"save", "toggle"}, false},
      {"a rival word", {"save", "collars"}, true},
      {"a rival alone", {"exits"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rivalHeard(c.rivalWords, grammarWords), c.heard);
  }
}

}  // namespace
}  // namespace orvim
