#include "core/SysColors.h"

#include <array>

namespace orvim {

namespace {
// The grey desktop scheme: grey faces and borders, white windows, navy
// captions and selection, black text, a light yellow behind tooltips.
constexpr std::array<ColorValue, 25> kSysColors = {
    rgbColor(212, 208, 200),  // 0 scroll bar
    rgbColor(58, 110, 165),   // 1 desktop
    rgbColor(10, 36, 106),    // 2 active caption
    rgbColor(128, 128, 128),  // 3 inactive caption
    rgbColor(212, 208, 200),  // 4 menu
    rgbColor(255, 255, 255),  // 5 window background
    rgbColor(0, 0, 0),        // 6 window frame
    rgbColor(0, 0, 0),        // 7 menu text
    rgbColor(0, 0, 0),        // 8 window text
    rgbColor(255, 255, 255),  // 9 caption text
    rgbColor(212, 208, 200),  // 10 active border
    rgbColor(212, 208, 200),  // 11 inactive border
    rgbColor(128, 128, 128),  // 12 application workspace
    rgbColor(10, 36, 106),    // 13 highlight
    rgbColor(255, 255, 255),  // 14 highlighted text
    rgbColor(212, 208, 200),  // 15 button face
    rgbColor(128, 128, 128),  // 16 button shadow
    rgbColor(128, 128, 128),  // 17 grey text
    rgbColor(0, 0, 0),        // 18 button text
    rgbColor(212, 208, 200),  // 19 inactive caption text
    rgbColor(255, 255, 255),  // 20 button highlight
    rgbColor(64, 64, 64),     // 21 3-D dark shadow
    rgbColor(212, 208, 200),  // 22 3-D light
    rgbColor(0, 0, 0),        // 23 tooltip text
    rgbColor(255, 255, 225),  // 24 tooltip background
};
}  // namespace

ColorValue GetSysColor(int index) {
  if (index < 0 || index >= static_cast<int>(kSysColors.size())) return 0;
  return kSysColors[static_cast<std::size_t>(index)];
}

}  // namespace orvim
