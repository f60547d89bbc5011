// The settings file and the skin palette's load and save. The input's first
// 24 bytes are twelve palette components, the rest is the text of a settings
// file found on disk. Reading that file either loads or stops at an overflow;
// saving a palette (the loaded one, and the one from the bytes) over the
// file, or into a fresh folder, then loading again gives back exactly what
// was saved, and the file then holds the twelve entries of the palette.

#include "tests/fuzz/FuzzCheck.h"

#include "app/SkinSettings.h"
#include "gradient/SkinPalette.h"
#include "platform/IniSettingsStore.h"
#include "core/MessageBox.h"
#include "core/OrvimError.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QString>

#include <cstring>
#include <string>

namespace {

bool samePalette(const orvim::SkinPalette& a, const orvim::SkinPalette& b) {
  return a.SkinRed == b.SkinRed && a.SkinGreen == b.SkinGreen && a.SkinBlue == b.SkinBlue;
}

// A palette no load leaves as it is, so that a missing entry shows.
orvim::SkinPalette marker() {
  orvim::SkinPalette palette;
  palette.SkinRed = palette.SkinGreen = palette.SkinBlue = {-1111, -2222, -3333, -4444};
  return palette;
}

// Saves the palette into the store, loads it back into the marker palette and
// checks both the palette and the twelve entries of the stored file.
void checkRoundTrip(orvim::IniSettingsStore& store, const orvim::SkinPalette& saved, const char* what) {
  try {
    orvim::saveSkinSettings(store, saved);
  } catch (const orvim::OrvimError& error) {
    // A store that refuses the write is not a fault of the reader; the fuzzed
    // file is not what refuses here, so say so rather than hide it.
    FUZZ_CHECK(false, error.what());
  }
  orvim::SkinPalette loaded = marker();
  try {
    orvim::loadSkinSettings(store, loaded);
  } catch (const orvim::OrvimError& error) {
    FUZZ_CHECK(false, error.what());
  }
  FUZZ_CHECK(samePalette(saved, loaded), what);
  const QSettings file(store.filePath(orvim::kAppTitle), QSettings::IniFormat);
  for (int stop = 0; stop < orvim::SkinPalette::kStops; ++stop) {
    const QString section = QStringLiteral("skin%1/").arg(stop);
    FUZZ_CHECK(file.value(section + "r").toString().toStdString() == std::to_string(saved.SkinRed[stop]), what);
    FUZZ_CHECK(file.value(section + "g").toString().toStdString() == std::to_string(saved.SkinGreen[stop]), what);
    FUZZ_CHECK(file.value(section + "b").toString().toStdString() == std::to_string(saved.SkinBlue[stop]), what);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kPaletteBytes = 12 * sizeof(std::int16_t);
  if (size < kPaletteBytes) return 0;
  orvim::SkinPalette fromBytes;
  std::memcpy(fromBytes.SkinRed.data(), data, 8);
  std::memcpy(fromBytes.SkinGreen.data(), data + 8, 8);
  std::memcpy(fromBytes.SkinBlue.data(), data + 16, 8);

  const QString root = QString::fromUtf8(orvim::fuzz::scratchFolder());
  const QString found = root + "/found";
  const QString fresh = root + "/fresh";
  QDir(found).removeRecursively();
  QDir(fresh).removeRecursively();
  QDir().mkpath(found + "/Orvim");
  {
    QFile file(found + "/Orvim/Orvim.ini");
    FUZZ_CHECK(file.open(QIODevice::WriteOnly), "cannot write the scratch file");
    file.write(reinterpret_cast<const char*>(data + kPaletteBytes), static_cast<qint64>(size - kPaletteBytes));
  }

  orvim::IniSettingsStore foundStore(found);
  orvim::SkinPalette loaded;
  loaded.setDefaults();
  try {
    orvim::loadSkinSettings(foundStore, loaded);
  } catch (const orvim::OrvimError&) {
    // A stored number beyond 16 bits: the start-up error report's case.
  }

  orvim::IniSettingsStore freshStore(fresh);
  checkRoundTrip(freshStore, loaded, "the loaded palette saved into a fresh folder");
  checkRoundTrip(freshStore, fromBytes, "a palette saved into a fresh folder");
  checkRoundTrip(foundStore, fromBytes, "a palette saved over the file found");
  return 0;
}
