/*
 * Parses lists of noisy copies and mixes the noise they ask for into a take. The mixing measures
 * the loudness of the take's speech, generates a bed of noise as long as the take with an RMS of
 * one, and scales that bed to the wanted distance below the speech before adding it. Nothing is
 * kept between calls, so the result depends on the arguments alone.
 */
#include "training/NoisyCopies.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

namespace orvim {

// The ratio is rounded to whole dB, so copies at 10.2 and 10.4 dB share a name.
std::string NoisyCopy::name() const {
  return (colour == NoiseColour::White ? "white" : "pink") + std::to_string(static_cast<int>(std::lround(snrDb)));
}

const std::vector<NoisyCopy>& defaultNoisyCopies() {
  static const std::vector<NoisyCopy> copies{
      {NoiseColour::White, 20.0}, {NoiseColour::Pink, 20.0}, {NoiseColour::White, 10.0}};
  return copies;
}

std::optional<std::vector<NoisyCopy>> parseNoisyCopies(const std::string& list) {
  std::vector<NoisyCopy> copies;
  std::size_t start = 0;
  while (start <= list.size()) {
    // Without a further comma, find gives npos and min turns it into the list's end. A trailing
    // comma leaves start equal to the size, so one more, empty item is read and refused.
    const std::size_t end = std::min(list.find(',', start), list.size());
    const std::string item = list.substr(start, end - start);
    NoisyCopy copy{};
    std::string rest;
    if (item.rfind("white", 0) == 0) {
      copy.colour = NoiseColour::White;
      rest = item.substr(5);
    } else if (item.rfind("pink", 0) == 0) {
      copy.colour = NoiseColour::Pink;
      rest = item.substr(4);
    } else {
      return std::nullopt;
    }
    // Three characters hold "-20" and keep stoi from overflowing; "100" passes here and fails the
    // range below.
    if (rest.empty() || rest.size() > 3 ||
        !std::all_of(rest.begin() + (rest[0] == '-' ? 1 : 0), rest.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        rest == "-") {
      return std::nullopt;
    }
    copy.snrDb = std::stoi(rest);
    if (copy.snrDb < -20 || copy.snrDb > 60) return std::nullopt;
    copies.push_back(copy);
    start = end + 1;
  }
  return copies;
}

double speechRms(const std::vector<std::int16_t>& samples) {
  constexpr std::size_t kFrame = 160;
  std::vector<double> energies;
  for (std::size_t i = 0; i + kFrame <= samples.size(); i += kFrame) {
    double sum = 0.0;
    for (std::size_t j = i; j < i + kFrame; ++j) sum += static_cast<double>(samples[j]) * samples[j];
    energies.push_back(sum / kFrame);
  }
  if (energies.empty()) return 0.0;
  std::sort(energies.begin(), energies.end(), std::greater<>());
  // Five frames give two loud ones; a single frame still counts.
  const std::size_t loud = std::max<std::size_t>(1, energies.size() / 2);
  double sum = 0.0;
  for (std::size_t i = 0; i < loud; ++i) sum += energies[i];
  return std::sqrt(sum / static_cast<double>(loud));
}

namespace {

// Unit-variance white noise, or pink noise (Paul Kellet's filter of white
// noise: -3 dB an octave over the speech band) brought to unit variance.
std::vector<double> noise(NoiseColour colour, std::size_t n, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::normal_distribution<double> gauss(0.0, 1.0);
  std::vector<double> out(n);
  double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
  for (auto& v : out) {
    const double w = gauss(random);
    if (colour == NoiseColour::White) {
      v = w;
      continue;
    }
    b0 = 0.99886 * b0 + w * 0.0555179;
    b1 = 0.99332 * b1 + w * 0.0750759;
    b2 = 0.96900 * b2 + w * 0.1538520;
    b3 = 0.86650 * b3 + w * 0.3104856;
    b4 = 0.55000 * b4 + w * 0.5329522;
    b5 = -0.7616 * b5 - w * 0.0168980;
    v = b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362;
    // Set after the sum, so b6 enters it one sample late.
    b6 = w * 0.115926;
  }
  double sum = 0.0;
  for (const double v : out) sum += v * v;
  const double rms = n > 0 ? std::sqrt(sum / static_cast<double>(n)) : 1.0;
  if (rms > 0.0) {
    for (auto& v : out) v /= rms;
  }
  return out;
}

}  // namespace

std::vector<std::int16_t> withNoise(const std::vector<std::int16_t>& take, const NoisyCopy& copy, std::uint32_t seed) {
  // Speech at RMS 1000 and 20 dB gives noise at 100. A take shorter than one frame has level 0 and
  // comes back unchanged.
  const double level = speechRms(take) / std::pow(10.0, copy.snrDb / 20.0);
  const std::vector<double> bed = noise(copy.colour, take.size(), seed);
  std::vector<std::int16_t> out(take.size());
  for (std::size_t i = 0; i < take.size(); ++i) {
    const double v = std::round(take[i] + level * bed[i]);
    out[i] = static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0));
  }
  return out;
}

}  // namespace orvim
