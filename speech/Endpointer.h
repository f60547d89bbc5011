#pragma once
// Cuts a continuous 16 kHz stream into utterances. It knows nothing of words;
// the recogniser decodes each piece.
//
// Decisions are taken on the energy of the speech band: each 10 ms frame is
// high-passed first, so rumble (brown noise, traffic, a desk fan's motor)
// counts for nothing. Against that energy the endpointer keeps two things:
// - a noise floor, the lowest smoothed energy of the last second and a half,
//   followed on every frame, in speech too, so that it rises with a
//   background that rises and falls with one that falls;
// - the background's high level: a high percentile of the frames heard
//   between utterances over the last few seconds, so that a background that
//   fluctuates — music, a second talker further away — has to be outdone by
//   its own peaks before anything counts as speech;
// - the room's level: a low percentile of every frame of the last seconds,
//   for a background that never pauses long enough to be measured alone.
// An utterance starts after a run of frames clearly above both (with a
// stretch of the audio before it kept as lead-in) and ends after a run of
// frames back within the background, or far below the utterance's own
// loudest part. One longer than the maximum is cut at
// its quietest stretch near the limit, and the rest goes on as the next
// utterance, so no word is cut in two.

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace orvim {

struct EndpointerSettings {
  int frameSamples = 160;        // 10 ms
  double onsetDb = 9.0;          // a frame this far above the floor may start speech
  double holdDb = 5.0;           // once speaking, frames this far above keep it going
  double onsetOverSpreadDb = 6.0;  // ... and this far above the background's high level
  double holdOverSpreadDb = 2.0;
  double onsetOverLevelDb = 8.0;   // ... and this far above the room's level

  double holdOverLevelDb = 3.0;
  double minimumDb = 30.0;       // never speech below this level (20·log10 of the RMS)
  int onsetFrames = 8;           // loud frames in a row that start an utterance
  int hangoverFrames = 28;       // quiet frames in a row that end it
  int voicedRunFrames = 3;       // loud frames in a row that count as speech going on
  int leadInFrames = 40;         // audio kept from before the onset
  int minimumSpeechFrames = 20;  // shorter bursts (clicks, knocks) are dropped
  // In a background that fluctuates by more than edgeFluctuationDb (its
  // 90th against its 10th percentile: music, a second talker), the lead-in
  // and the tail after the last loud frame are turned down by
  // edgeAttenuationDb where they are no louder than the background: what
  // the decoder would otherwise hear there is the background's own words
  // and notes. A steady noise is left alone; the decoder copes with it.
  double edgeAttenuationDb = 20.0;
  double edgeFluctuationDb = 8.0;
  int maximumFrames = 800;       // 8 s: a longer utterance is split
  int splitSearchFrames = 300;   // the split is sought in the last 3 s before the limit
  int floorWindowFrames = 150;   // the floor is the minimum over 1.5 s
  int spreadWindowFrames = 300;  // the high level is taken over 3 s of background
  double spreadPercentile = 0.9;
  int levelWindowFrames = 1000;  // the level is taken over the last 10 s
  double levelPercentile = 0.4;
  // Of the frames inside an utterance, only one in this many counts for the
  // level, so that the user's own long speech does not raise it much.
  int levelSpeechEvery = 2;
  double highPassHz = 200.0;
};

class Endpointer {
public:
  struct Segment {
    std::vector<std::int16_t> samples;
    std::size_t startSample = 0;        // stream position of samples[0]
    std::size_t speechEndSample = 0;    // end of the last loud frame
    std::size_t decidedAtSample = 0;    // stream position when the end was decided
    std::vector<double> frameEnergyDb;  // per frame of samples, of the raw audio
    // Pieces of speech longer than the maximum: the first piece ends at a
    // pause inside it, and each later one goes on from there.
    bool endsAtSplit = false;
    bool continuesSplit = false;
  };

  explicit Endpointer(EndpointerSettings settings = {});

  // Takes the next samples of the stream; finished utterances are appended.
  void feed(const std::int16_t* samples, std::size_t count, std::vector<Segment>& finished);
  // The stream has ended: an utterance in progress is finished as it stands.
  void flush(std::vector<Segment>& finished);
  // Forgets everything, as for a new stream.
  void reset();

  bool inSpeech() const { return m_inSpeech; }

private:
  struct Frame {
    std::vector<std::int16_t> samples;
    double rawDb;
    double bandDb;  // high-passed
  };

  // A second-order high-pass section (direct form I).
  struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double step(double x);
  };

  void processFrame(const std::int16_t* frame, std::vector<Segment>& finished);
  void updateFloor(double bandDb);
  void addBackground(double bandDb);
  void clearBackground();
  void startUtterance();
  void append(const Frame& frame);
  void splitAtPause(std::vector<Segment>& finished);
  void finish(std::vector<Segment>& finished);
  void quietEdges(Segment& segment, std::size_t frames) const;
  double backgroundHighDb() const;  // dB
  double levelDb() const;           // dB
  double onsetThreshold() const;
  double holdThreshold() const;

  EndpointerSettings m_settings;
  std::array<Biquad, 2> m_highPass;
  std::vector<std::int16_t> m_partial;
  std::size_t m_streamPos = 0;  // samples of whole frames consumed

  // Floor: minima of the smoothed band energy over sub-windows.
  double m_smoothedPower = -1.0;
  std::deque<double> m_subMinima;
  double m_currentMin = 0.0;
  int m_subFrames = 0;
  double m_floorDb = 0.0;

  // A histogram of half-decibel bins over a ring of the last frames, with
  // percentiles read from it.
  struct RollingPercentile {
    static constexpr int kBins = 200;
    std::array<int, kBins> counts{};
    std::deque<int> bins;
    void add(double db, int window);
    void clear();
    std::size_t size() const { return bins.size(); }
    double percentile(double q) const;
  };
  RollingPercentile m_background;  // band energy of frames between utterances
  RollingPercentile m_level;       // band energy of every frame

  std::deque<Frame> m_history;  // recent frames while not in speech
  bool m_inSpeech = false;
  int m_loudRun = 0;
  int m_quietRun = 0;
  int m_voicedRun = 0;
  int m_speechFrames = 0;
  unsigned m_levelSkip = 0;
  std::size_t m_speechStartFrame = 0;  // first loud frame of m_current
  Segment m_current;
  std::vector<double> m_currentBandDb;  // per frame of m_current
};

}  // namespace orvim
