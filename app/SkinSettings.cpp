/*
 * Moves the palette's colour components to and from the settings store. Loading and saving walk
 * the same stops and the same component table, so both use identical section and key names.
 */
#include "app/SkinSettings.h"

#include "core/MessageBox.h"
#include "core/Numeric.h"

#include <array>
#include <string>

namespace orvim {

namespace {
std::string sectionOf(int stop) { return "skin" + std::to_string(stop); }

struct Component {
  const char* key;
  // A pointer to member picks the colour array, so one loop serves all three: stop 2 with "g" is
  // SkinGreen[2], stored in section skin2.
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
      // Skipping leaves the default that fMain::loadSkinPalette set beforehand.
      if (text.empty()) continue;
      (palette.*component.array)[stop] = toInt16(leadingNumberValue(text));
    }
  }
  return {};
}

void saveSkinSettings(SettingsStore& store, const SkinPalette& palette) {
  // Gathered first so that the store gets everything in one call.
  std::vector<SettingsEntry> entries;
  for (int stop = 0; stop < SkinPalette::kStops; ++stop) {
    for (const Component& component : kComponents) {
      entries.push_back({sectionOf(stop), component.key, decimalText((palette.*component.array)[stop])});
    }
  }
  store.writeAll(kAppTitle, entries);
}

}  // namespace orvim
