#pragma once
// Copies of a take with noise mixed in, adapted on beside the take itself: a
// model adapted on quiet takes alone learns the voice only as it sounds in
// silence and hears it worse under noise than the standard model did.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvim {

enum class NoiseColour { White, Pink };

struct NoisyCopy {
  NoiseColour colour;
  double snrDb;  // speech level over the noise's
  std::string name() const;  // "white20", "pink20", ...
};

// The copies the adaptation makes of every take: white and pink noise 20 dB
// under the speech, white 10 dB under it.
const std::vector<NoisyCopy>& defaultNoisyCopies();

// "white20,pink20" as copies; nullopt for anything else (a colour other than
// white or pink, a ratio that is no number from -20 to 60 dB, an empty item).
std::optional<std::vector<NoisyCopy>> parseNoisyCopies(const std::string& list);

// The RMS of the louder half of the take's 10 ms frames: its speech, without
// the silence around it.
double speechRms(const std::vector<std::int16_t>& samples);

// The take with noise of the copy's colour mixed in at the copy's ratio to
// speechRms(take), clipped to 16 bits. The same seed gives the same noise.
std::vector<std::int16_t> withNoise(const std::vector<std::int16_t>& take, const NoisyCopy& copy, std::uint32_t seed);

}  // namespace orvim
