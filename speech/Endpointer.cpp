/*
 * Cuts a stream of samples into utterances by comparing the high-passed energy of each frame with
 * thresholds that follow the background. feed assembles whole frames for processFrame, which
 * updates the noise floor and recent level, then either waits for a run of loud frames or extends
 * the open utterance. A long quiet run ends the utterance, a pause splits it when it grows too
 * long, and flush closes it early. Filter memory and measurements carry over from frame to frame,
 * so samples must come in stream order until reset.
 */
#include "speech/Endpointer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orvim {

namespace {
constexpr double kSampleRate = 16000.0;
constexpr int kSubWindowFrames = 25;  // the floor's minimum is kept per quarter second
constexpr double kBinDb = 0.5;
// Fewer background frames than this give no spread yet: the fixed margins
// over the floor alone decide (the first half second of a stream).
constexpr std::size_t kMinimumBackgroundFrames = 50;
// The pause an utterance is split at: the quietest stretch of this many
// frames.
constexpr int kPauseFrames = 20;

// Adding 1 to the RMS keeps digital silence at 0 dB instead of minus infinity, so no level is
// negative; an RMS of 99 gives 40 dB.
double powerDb(double meanSquare) { return 20.0 * std::log10(std::sqrt(meanSquare) + 1.0); }

double meanSquare(const std::int16_t* frame, int n) {
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += static_cast<double>(frame[i]) * static_cast<double>(frame[i]);
  return sum / n;
}
}  // namespace

double Endpointer::Biquad::step(double x) {
  const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
  x2 = x1;
  x1 = x;
  y2 = y1;
  y1 = y;
  return y;
}

Endpointer::Endpointer(EndpointerSettings settings) : m_settings(settings) { reset(); }

void Endpointer::reset() {
  // A fourth-order Butterworth high-pass as two second-order sections.
  const double w0 = 2.0 * std::numbers::pi * m_settings.highPassHz / kSampleRate;
  // The Q values of the two sections multiply to 0.7071, which puts the cascade 3 dB down at
  // highPassHz.
  const double q[2] = {0.54119610, 1.30656296};
  for (int i = 0; i < 2; ++i) {
    const double alpha = std::sin(w0) / (2.0 * q[i]);
    const double a0 = 1.0 + alpha;
    Biquad& s = m_highPass[static_cast<std::size_t>(i)];
    s = {};
    // Everything is divided by a0 so that step needs no division. b0 + b1 + b2 is 0, which removes
    // any constant offset in the samples.
    s.b0 = (1.0 + std::cos(w0)) / 2.0 / a0;
    s.b1 = -(1.0 + std::cos(w0)) / a0;
    s.b2 = s.b0;
    s.a1 = -2.0 * std::cos(w0) / a0;
    s.a2 = (1.0 - alpha) / a0;
  }
  m_partial.clear();
  m_streamPos = 0;
  // Negative means no frame seen yet: updateFloor then takes the first power as it is instead of
  // smoothing up from zero.
  m_smoothedPower = -1.0;
  m_subMinima.clear();
  m_currentMin = 0.0;
  m_subFrames = 0;
  m_floorDb = 0.0;
  clearBackground();
  m_level.clear();
  m_history.clear();
  m_inSpeech = false;
  m_loudRun = m_quietRun = m_voicedRun = m_speechFrames = 0;
  m_current = {};
  m_currentBandDb.clear();
}

// Samples short of a frame wait in m_partial for the next call. With 160-sample frames, two calls
// of 100 samples process one frame, completed by 60 samples of the second call, and keep 40.
void Endpointer::feed(const std::int16_t* samples, std::size_t count, std::vector<Segment>& finished) {
  const auto frame = static_cast<std::size_t>(m_settings.frameSamples);
  std::size_t i = 0;
  if (!m_partial.empty()) {
    const std::size_t take = std::min(count, frame - m_partial.size());
    m_partial.insert(m_partial.end(), samples, samples + take);
    i = take;
    if (m_partial.size() < frame) return;
    processFrame(m_partial.data(), finished);
    m_partial.clear();
  }
  for (; i + frame <= count; i += frame) processFrame(samples + i, finished);
  m_partial.assign(samples + i, samples + count);
}

void Endpointer::flush(std::vector<Segment>& finished) {
  if (m_inSpeech) finish(finished);
}

void Endpointer::RollingPercentile::add(double db, int window) {
  const int bin = std::clamp(static_cast<int>(std::max(0.0, db) / kBinDb), 0, kBins - 1);
  ++counts[static_cast<std::size_t>(bin)];
  bins.push_back(bin);
  while (static_cast<int>(bins.size()) > window) {
    --counts[static_cast<std::size_t>(bins.front())];
    bins.pop_front();
  }
}

void Endpointer::RollingPercentile::clear() {
  counts.fill(0);
  bins.clear();
}

// Walks up the counts to the entry of the wanted rank and returns the middle of its bin, 12.25 dB
// for bin 24. An empty window returns the top of the range, so callers must have added frames
// first.
double Endpointer::RollingPercentile::percentile(double q) const {
  const auto rank = static_cast<int>(q * static_cast<double>(bins.size()));
  int seen = 0;
  for (int bin = 0; bin < kBins; ++bin) {
    seen += counts[static_cast<std::size_t>(bin)];
    if (seen > rank) return (bin + 0.5) * kBinDb;
  }
  return kBins * kBinDb;
}

double Endpointer::backgroundHighDb() const {
  if (m_background.size() < kMinimumBackgroundFrames) return 0.0;
  return m_background.percentile(m_settings.spreadPercentile);
}

double Endpointer::levelDb() const { return m_level.percentile(m_settings.levelPercentile); }

// The band energy a frame must exceed.
double Endpointer::onsetThreshold() const {
  // Taking the largest term means that a frame has to clear all three margins, whichever measure
  // of the background is highest at the moment.
  return std::max({m_floorDb + m_settings.onsetDb, backgroundHighDb() + m_settings.onsetOverSpreadDb,
                   levelDb() + m_settings.onsetOverLevelDb});
}

double Endpointer::holdThreshold() const {
  return std::max({m_floorDb + m_settings.holdDb, backgroundHighDb() + m_settings.holdOverSpreadDb,
                   levelDb() + m_settings.holdOverLevelDb});
}

void Endpointer::updateFloor(double bandPower) {
  // A short smoothing first, so that one quiet frame between two loud ones
  // does not pull the floor down.
  m_smoothedPower = m_smoothedPower < 0.0 ? bandPower : 0.7 * m_smoothedPower + 0.3 * bandPower;
  const double smoothedDb = powerDb(m_smoothedPower);
  m_currentMin = m_subFrames == 0 ? smoothedDb : std::min(m_currentMin, smoothedDb);
  if (++m_subFrames == kSubWindowFrames) {
    // Keeping one minimum per 25 frames makes the window cheap: 300 frames need 12 values. The
    // floor drops as soon as a quieter frame comes, but rises only once the old minimum has left
    // the window.
    m_subMinima.push_back(m_currentMin);
    const auto keep = static_cast<std::size_t>(std::max(1, m_settings.floorWindowFrames / kSubWindowFrames));
    while (m_subMinima.size() > keep) m_subMinima.pop_front();
    m_subFrames = 0;
  }
  double floor = m_currentMin;
  for (double m : m_subMinima) floor = std::min(floor, m);
  m_floorDb = floor;
}

void Endpointer::addBackground(double bandDb) { m_background.add(bandDb, m_settings.spreadWindowFrames); }

void Endpointer::clearBackground() { m_background.clear(); }

void Endpointer::processFrame(const std::int16_t* samples, std::vector<Segment>& finished) {
  const int n = m_settings.frameSamples;
  double bandSum = 0.0;
  // The filter runs over every frame, in speech or not, because its memory must continue without a
  // gap into the next one.
  for (int i = 0; i < n; ++i) {
    double x = samples[i];
    for (auto& section : m_highPass) x = section.step(x);
    bandSum += x * x;
  }
  const double bandPower = bandSum / n;
  Frame frame{std::vector<std::int16_t>(samples, samples + n), powerDb(meanSquare(samples, n)), powerDb(bandPower)};
  m_streamPos += static_cast<std::size_t>(n);
  updateFloor(bandPower);
  // In speech only one frame in levelSpeechEvery enters the level, so a long utterance raises its
  // own threshold slowly. Adding comes before the thresholds are asked for, so the level window is
  // not empty then.
  if (!m_inSpeech || ++m_levelSkip % static_cast<unsigned>(std::max(1, m_settings.levelSpeechEvery)) == 0) {
    m_level.add(frame.bandDb, m_settings.levelWindowFrames);
  }
  const bool audible = frame.rawDb > m_settings.minimumDb;

  if (!m_inSpeech) {
    const bool loud = audible && frame.bandDb > onsetThreshold();
    m_loudRun = loud ? m_loudRun + 1 : 0;
    m_history.push_back(std::move(frame));
    // Frames that leave the lead-in without starting speech were background.
    const auto keep = static_cast<std::size_t>(m_settings.leadInFrames + m_settings.onsetFrames);
    // The history holds the lead-in plus the onset run: with 20 and 5 frames, 20 frames from
    // before the run remain when it reaches 5.
    while (m_history.size() > keep) {
      addBackground(m_history.front().bandDb);
      m_history.pop_front();
    }
    if (m_loudRun >= m_settings.onsetFrames) startUtterance();
    return;
  }

  append(frame);
  const bool voiced = audible && frame.bandDb > holdThreshold();
  if (voiced) {
    ++m_speechFrames;
    // A lone loud frame in a pause (a click, a note of music behind) does
    // not keep the utterance open; a run of them does.
    if (++m_voicedRun >= m_settings.voicedRunFrames) {
      // Voiced frames in a run still too short neither reset the quiet run nor add to it, so the
      // hangover count resumes where it stopped.
      m_quietRun = 0;
      m_current.speechEndSample = m_streamPos;
    }
  } else {
    m_voicedRun = 0;
    ++m_quietRun;
  }
  if (m_quietRun >= m_settings.hangoverFrames) {
    finish(finished);
  } else if (static_cast<int>(m_current.frameEnergyDb.size()) >= m_settings.maximumFrames) {
    splitAtPause(finished);
  }
}

void Endpointer::startUtterance() {
  const auto n = static_cast<std::size_t>(m_settings.frameSamples);
  m_inSpeech = true;
  m_current = {};
  m_currentBandDb.clear();
  // m_streamPos already lies past the current frame, which is also in the history: 25 frames of
  // 160 samples put the start 4000 samples back.
  m_current.startSample = m_streamPos - m_history.size() * n;
  // Index of the first loud frame within the utterance; quietEdges treats the frames before it as
  // lead-in.
  m_speechStartFrame = m_history.size() - static_cast<std::size_t>(std::min<int>(m_loudRun, static_cast<int>(m_history.size())));
  for (const Frame& f : m_history) append(f);
  m_history.clear();
  m_speechFrames = m_loudRun;
  m_voicedRun = m_loudRun;
  m_quietRun = 0;
  m_current.speechEndSample = m_streamPos;
}

// Samples, raw energy and band energy grow in step, one frame at a time, so that splitAtPause can
// cut all three at the same frame.
void Endpointer::append(const Frame& frame) {
  m_current.samples.insert(m_current.samples.end(), frame.samples.begin(), frame.samples.end());
  m_current.frameEnergyDb.push_back(frame.rawDb);
  m_currentBandDb.push_back(frame.bandDb);
}

void Endpointer::splitAtPause(std::vector<Segment>& finished) {
  const int total = static_cast<int>(m_currentBandDb.size());
  const auto n = static_cast<std::size_t>(m_settings.frameSamples);
  // The quietest stretch in the last seconds before the limit, never in the
  // first quarter of the utterance.
  const int first = std::max(total / 4, total - m_settings.splitSearchFrames);
  const int last = total - kPauseFrames;
  int best = last;
  double bestSum = 0.0;
  double sum = 0.0;
  for (int f = first; f < first + kPauseFrames && f < total; ++f) sum += m_currentBandDb[static_cast<std::size_t>(f)];
  // The sum slides along by adding the frame that enters and subtracting the one that leaves. The
  // strict comparison keeps the earliest of equally quiet stretches.
  for (int start = first; start <= last; ++start) {
    if (start == first || sum < bestSum) {
      bestSum = sum;
      best = start;
    }
    if (start + kPauseFrames < total) {
      sum += m_currentBandDb[static_cast<std::size_t>(start + kPauseFrames)] -
             m_currentBandDb[static_cast<std::size_t>(start)];
    }
  }
  // Cutting in the middle leaves quiet on both sides: a stretch starting at frame 800 is cut at
  // 810. The clamp keeps either part from being empty.
  const int cut = std::clamp(best + kPauseFrames / 2, 1, total - 1);
  // Read before the background is measured again, since that changes holdThreshold; the recount of
  // speech frames below uses this same value.
  const double threshold = holdThreshold();
  if (bestSum / kPauseFrames > threshold) {
    // No pause anywhere: what keeps the utterance open is most likely a
    // background louder or more restless than the one measured before it.
    // Measure it again on the audio just heard.
    clearBackground();
    for (int f = std::max(0, total - m_settings.spreadWindowFrames); f < total; ++f) {
      addBackground(m_currentBandDb[static_cast<std::size_t>(f)]);
    }
  }

  Segment head;
  head.startSample = m_current.startSample;
  head.samples.assign(m_current.samples.begin(), m_current.samples.begin() + static_cast<std::ptrdiff_t>(cut * n));
  head.frameEnergyDb.assign(m_current.frameEnergyDb.begin(), m_current.frameEnergyDb.begin() + cut);
  head.speechEndSample = std::min(m_current.speechEndSample, head.startSample + head.samples.size());
  head.decidedAtSample = m_streamPos;
  head.endsAtSplit = true;
  head.continuesSplit = m_current.continuesSplit;
  // Must come before m_currentBandDb is trimmed and m_speechStartFrame is set to 0, as both still
  // describe the head here.
  quietEdges(head, static_cast<std::size_t>(cut));
  finished.push_back(std::move(head));

  // The rest goes on as the next utterance.
  Segment rest;
  rest.startSample = m_current.startSample + static_cast<std::size_t>(cut) * n;
  rest.samples.assign(m_current.samples.begin() + static_cast<std::ptrdiff_t>(cut * n), m_current.samples.end());
  rest.frameEnergyDb.assign(m_current.frameEnergyDb.begin() + cut, m_current.frameEnergyDb.end());
  rest.speechEndSample = std::max(m_current.speechEndSample, rest.startSample);
  rest.continuesSplit = true;
  m_currentBandDb.erase(m_currentBandDb.begin(), m_currentBandDb.begin() + cut);
  // The rest is judged against minimumSpeechFrames by its own frames alone, so speech that went
  // out with the head no longer counts for it.
  m_speechFrames = static_cast<int>(std::count_if(m_currentBandDb.begin(), m_currentBandDb.end(),
                                                  [&](double x) { return x > threshold; }));
  m_current = std::move(rest);
  m_speechStartFrame = 0;
}

void Endpointer::finish(std::vector<Segment>& finished) {
  m_current.decidedAtSample = m_streamPos;
  // An utterance with too few voiced frames is dropped without a segment, but the state below is
  // cleared all the same, ready for the next onset.
  if (m_speechFrames >= m_settings.minimumSpeechFrames) {
    quietEdges(m_current, m_currentBandDb.size());
    finished.push_back(std::move(m_current));
  }
  m_current = {};
  m_currentBandDb.clear();
  m_inSpeech = false;
  m_loudRun = m_quietRun = m_voicedRun = m_speechFrames = 0;
}

void Endpointer::quietEdges(Segment& segment, std::size_t frames) const {
  // Only a restless background is turned down: the 10th and 90th percentiles must lie further
  // apart than edgeFluctuationDb, and enough frames must have been measured to tell.
  if (m_settings.edgeAttenuationDb <= 0.0 || m_background.size() < kMinimumBackgroundFrames ||
      m_background.percentile(0.9) - m_background.percentile(0.1) <= m_settings.edgeFluctuationDb) {
    return;
  }
  const auto n = static_cast<std::size_t>(m_settings.frameSamples);
  const double threshold = holdThreshold();
  const double low = std::pow(10.0, -m_settings.edgeAttenuationDb / 20.0);
  // speechEndSample is exclusive, so this is the first frame after the speech: an end 8000 samples
  // in, at 160 a frame, gives 50. The max keeps the unsigned subtraction from wrapping.
  const std::size_t lastLoud = (std::max(segment.speechEndSample, segment.startSample) - segment.startSample) / n;
  double previous = 1.0;
  for (std::size_t f = 0; f < frames && f < m_currentBandDb.size(); ++f) {
    const bool edge = f < m_speechStartFrame || f >= lastLoud;
    const double gain = edge && m_currentBandDb[f] <= threshold ? low : 1.0;
    // Gains meet linearly across each frame, so no step is heard.
    for (std::size_t i = 0; i < n && f * n + i < segment.samples.size(); ++i) {
      // With 20 dB of attenuation the gain falls from 1 to 0.1 over the first edge frame, reaching
      // 0.1 at its last sample. It does not exceed 1, so the rounded sample still fits 16 bits.
      const double g = previous + (gain - previous) * static_cast<double>(i + 1) / static_cast<double>(n);
      auto& sample = segment.samples[f * n + i];
      sample = static_cast<std::int16_t>(std::lround(sample * g));
    }
    previous = gain;
  }
}

}  // namespace orvim
