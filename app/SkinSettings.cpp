#include "app/SkinSettings.h"

#include "core/MessageBox.h"
#include "core/Numeric.h"
#include "core/OrvimError.h"

#include <array>
#include <limits>
#include <string>

namespace orvim {

namespace {
std::string sectionOf(int stop) { return "skin" + std::to_string(stop); }

struct Component {
  const char* key;
  std::array<std::int16_t, SkinPalette::kStops> SkinPalette::*array;
};
constexpr std::array<Component, 3> kComponents{{
    {"r", &SkinPalette::SkinRed},
    {"g", &SkinPalette::SkinGreen},
    {"b", &SkinPalette::SkinBlue},
}};
}  // namespace

std::string loadSkinSettings(SettingsStore& store, SkinPalette& palette) {
  std::string refusal = store.refusal(kAppTitle);
  if (!refusal.empty()) return refusal;
  for (int stop = 0; stop < SkinPalette::kStops; ++stop) {
    for (const Component& component : kComponents) {
      const std::string text = store.read(kAppTitle, sectionOf(stop), component.key);
      if (text.empty()) continue;
      (palette.*component.array)[stop] = toInt16(leadingNumberValue(text));
    }
  }
  return {};
}

void saveSkinSettings(SettingsStore& store, const SkinPalette& palette) {
  std::vector<SettingsEntry> entries;
  for (int stop = 0; stop < SkinPalette::kStops; ++stop) {
    for (const Component& component : kComponents) {
      entries.push_back({sectionOf(stop), component.key, decimalText((palette.*component.array)[stop])});
    }
  }
  store.writeAll(kAppTitle, entries);
}

void skinBandEdges(double widthTwips, std::int16_t& mid1, std::int16_t& mid2, std::int16_t& mid3) {
  const std::int32_t w = toInt32(widthTwips);
  mid1 = toInt16(w / 2);
  const std::int64_t sum = static_cast<std::int64_t>(w / 3) + static_cast<std::int64_t>(w / 2);
  if (sum > std::numeric_limits<std::int32_t>::max() || sum < std::numeric_limits<std::int32_t>::min()) {
    throw OrvimError(ErrorNumber::Overflow);
  }
  mid2 = toInt16(static_cast<double>(sum));
  mid3 = toInt16(widthTwips);
}

}  // namespace orvim
