#pragma once
// Cuts a continuous 16 kHz stream into utterances by frame energy against a
// running noise floor: an utterance starts after a run of loud frames (with a
// stretch of the audio before it kept as lead-in) and ends after a run of
// quiet ones. It knows nothing of words; the recogniser decodes each piece.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace orvim {

struct EndpointerSettings {
  int frameSamples = 160;      // 10 ms
  double onsetDb = 9.0;        // a frame this far above the floor counts as speech
  double holdDb = 5.0;         // once speaking, frames this far above keep it going
  double minimumDb = 30.0;     // never speech below this level (20·log10 of the RMS)
  int onsetFrames = 8;         // loud frames in a row that start an utterance
  int hangoverFrames = 28;     // quiet frames in a row that end it
  int leadInFrames = 40;       // audio kept from before the onset
  int minimumSpeechFrames = 20;  // shorter bursts (clicks, knocks) are dropped
  int maximumFrames = 800;     // 8 s: an utterance is cut there
};

class Endpointer {
public:
  struct Segment {
    std::vector<std::int16_t> samples;
    std::size_t startSample = 0;        // stream position of samples[0]
    std::size_t speechEndSample = 0;    // end of the last loud frame
    std::size_t decidedAtSample = 0;    // stream position when the end was decided
    std::vector<double> frameEnergyDb;  // per frame of samples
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
  void processFrame(const std::int16_t* frame, std::vector<Segment>& finished);
  void finish(std::vector<Segment>& finished);

  EndpointerSettings m_settings;
  std::vector<std::int16_t> m_partial;
  std::deque<std::vector<std::int16_t>> m_history;  // recent frames while quiet
  std::deque<double> m_historyDb;
  std::size_t m_streamPos = 0;  // samples of whole frames consumed
  double m_floorDb = 0.0;
  bool m_floorKnown = false;
  bool m_inSpeech = false;
  int m_loudRun = 0;
  int m_quietRun = 0;
  int m_speechFrames = 0;
  Segment m_current;
};

}  // namespace orvim
