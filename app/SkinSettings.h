#pragma once
// The skin palette's stored form: load at start-up, save on request.
// Stored under the application "Orvim", sections skin0 to skin3, keys r, g, b,
// values the decimal texts of the components.

#include "gradient/SkinPalette.h"
#include "core/SettingsStore.h"

#include <cstdint>
#include <string>

namespace orvim {

// Reads the twelve entries over the palette's current values: an empty or
// missing entry keeps the component, any other text gives its leading-number
// value rounded to 16 bits (ties to even). A value outside 16 bits raises the
// overflow error at that entry; the entries before it are kept. When the
// store gives no entries at all (a settings file too large to read) the
// palette is left as it was and the store's reason is returned; otherwise
// the empty text.
std::string loadSkinSettings(SettingsStore& store, SkinPalette& palette);

// Writes all twelve entries in one atomic write. Raises OrvimError, leaving
// the stored file as it was, when the store refuses.
void saveSkinSettings(SettingsStore& store, const SkinPalette& palette);

}  // namespace orvim
