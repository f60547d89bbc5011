#include "training/TakeCheck.h"

namespace orvim {

TakeVerdict checkTake(std::span<const std::int16_t>, int, int, int) { return {}; }

TakeVerdict checkTakeFile(const std::string&, int) { return {}; }

struct TakeRecogniser::Impl {};

TakeRecogniser::TakeRecogniser(const SpeechModelPaths&, const std::string&) : m_impl(std::make_unique<Impl>()) {}
TakeRecogniser::~TakeRecogniser() = default;
std::string TakeRecogniser::hear(std::span<const std::int16_t>) { return {}; }

std::optional<std::string> heardInstead(TakeRecogniser&, std::span<const std::int16_t>, const std::string&) {
  return std::nullopt;
}

}  // namespace orvim
