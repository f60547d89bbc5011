#pragma once
// Generated audio for take tests: tones, noise, level changes and WAV files
// of any PCM layout.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace orvim::trainingtest {

// seconds of a sine at 16 kHz; amplitude as a share of full scale, clipped
// at full scale above 1.
inline std::vector<std::int16_t> sine(double seconds, double hz, double amplitude) {
  std::vector<std::int16_t> s(static_cast<std::size_t>(seconds * 16000));
  for (std::size_t i = 0; i < s.size(); ++i) {
    const double v = amplitude * 32767.0 * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / 16000.0);
    s[i] = static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0));
  }
  return s;
}

// White noise at an RMS level in dBFS.
inline std::vector<std::int16_t> noise(double seconds, double db, unsigned seed = 7) {
  std::mt19937 random(seed);
  std::normal_distribution<double> gauss(0.0, 32768.0 * std::pow(10.0, db / 20.0));
  std::vector<std::int16_t> s(static_cast<std::size_t>(seconds * 16000));
  for (auto& v : s) v = static_cast<std::int16_t>(std::clamp(gauss(random), -32768.0, 32767.0));
  return s;
}

// Half a second of a quiet room before and after.
inline std::vector<std::int16_t> withSilence(std::vector<std::int16_t> s) {
  const std::vector<std::int16_t> room = noise(0.5, -70.0);
  s.insert(s.begin(), room.begin(), room.end());
  s.insert(s.end(), room.begin(), room.end());
  return s;
}

// Louder or quieter by db, clipped at full scale.
inline std::vector<std::int16_t> scaled(std::vector<std::int16_t> s, double db) {
  const double gain = std::pow(10.0, db / 20.0);
  for (auto& v : s) v = static_cast<std::int16_t>(std::clamp(std::round(v * gain), -32768.0, 32767.0));
  return s;
}

// A PCM WAV file: the samples repeated on each channel, as 8 or 16 bits.
inline void writeWav(const std::string& path, const std::vector<std::int16_t>& samples, int rate = 16000,
                     int channels = 1, int bits = 16) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  const auto u32 = [&out](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  const auto u16 = [&out](std::uint32_t v) {
    for (int i = 0; i < 2; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xff));
  };
  const std::uint32_t bytes = static_cast<std::uint32_t>(samples.size() * channels * (bits / 8));
  out << "RIFF";
  u32(36 + bytes);
  out << "WAVEfmt ";
  u32(16);
  u16(1);
  u16(static_cast<std::uint32_t>(channels));
  u32(static_cast<std::uint32_t>(rate));
  u32(static_cast<std::uint32_t>(rate * channels * bits / 8));
  u16(static_cast<std::uint32_t>(channels * bits / 8));
  u16(static_cast<std::uint32_t>(bits));
  out << "data";
  u32(bytes);
  for (const std::int16_t s : samples) {
    for (int c = 0; c < channels; ++c) {
      if (bits == 8) {
        out.put(static_cast<char>((s >> 8) + 128));
      } else {
        u16(static_cast<std::uint16_t>(s));
      }
    }
  }
}

}  // namespace orvim::trainingtest
