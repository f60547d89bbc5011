#!/usr/bin/env bash
# The real program in a real X server at 96 and at 120 dpi: long numbers typed
# and calculated, read back from the result display through the clipboard,
# and their ink found in screenshots of the displays: every digit drawn, clear
# of both edges of its box. Then the right skin tray slid out, for a look at
# its rows. Screenshots go to the given folder.
# Usage: display_fit_xvfb.sh ORVIM_EXECUTABLE SCREENSHOT_DIR
set -euo pipefail

# Re-runs this script inside its own X server, then gives the helpers.

ORVIM=$1
SHOTS=$2
mkdir -p "$SHOTS"
source "$(dirname "$0")/xvfb_lib.sh"

fail() { echo "FAIL: $*" >&2; stop_orvim; exit 1; }

# Twips to pixels at TPP twips per pixel, nearest with ties to even.
px() {
  awk -v t="$1" -v s="$TPP" 'BEGIN { v = t / s; f = int(v); d = v - f;
    if (d > 0.5 || (d == 0.5 && f % 2 == 1)) f++; print f }'
}

# The first and last pixel column, relative to the box, where the box's
# middle half (clear of its rounded corners and border) holds dark pixels.
ink_columns() {  # screenshot left top width height (twips of the box)
  local x y w h trim
  x=$(( WIN_X + $(px "$2") )); y=$(( WIN_Y + $(px "$3") )); w=$(px "$4"); h=$(px "$5")
  trim=$(convert "$1" -crop "$(( w - 4 ))x$(( h / 2 ))+$(( x + 2 ))+$(( y + h / 4 ))" +repage \
           -colorspace Gray -threshold 40% -format '%@' info:)
  # WxH+X+Y of the dark part, columns counted from the crop's left edge.
  local tw=${trim%%x*} tx=${trim#*+}
  tx=${tx%%+*}
  echo "$(( tx + 2 )) $(( tx + 2 + tw - 1 )) $w"
}

# The box's ink keeps 4 pixels from its left edge and 75 twips (5 pixels
# at 96 dpi, 6 at 120) from its right edge, and spans at least min pixels:
# a number scrolled in its box starts at the very edge.
expect_clear() {  # screenshot what min-ink left top width height
  local left right w clearance
  read -r left right w < <(ink_columns "$1" "$4" "$5" "$6" "$7")
  clearance=$(px 75)
  [ "$left" -ge 4 ] || fail "$2: ink begins at column $left of $w"
  [ "$right" -le $(( w - 1 - clearance )) ] || fail "$2: ink ends at column $right of $w"
  [ $(( right - left + 1 )) -ge "$3" ] || fail "$2: ink only $left..$right"
  echo "ok: $2 drawn in columns $left..$right of $w"
}

run_at() {  # dpi
  local dpi=$1
  TPP=$(( 1440 / dpi ))
  export QT_FONT_DPI=$dpi
  start_orvim "$ORVIM"
  local shot="$SHOTS/display-fit-${dpi}dpi"

  xdotool mousemove $((WIN_X + 180)) $((WIN_Y + 250))
  xdotool type --delay 20 "123456789012345678901234"
  sleep 0.3
  import -window root "$shot-operand.png"
  # The first operand's 24 digits, centred in its box with room to spare.
  expect_clear "$shot-operand.png" "24-digit first operand at $dpi dpi" $(( $(px 1935) / 2 )) 210 1635 1935 405
  # Screenshots come before the clipboard is read: that selects the text.
  xdotool type --delay 20 "+9876543210987"
  xdotool key Return
  sleep 0.3
  import -window root "$shot-sum.png"
  expect_clear "$shot-sum.png" "the sum at $dpi dpi" $(( $(px 4935) * 2 / 3 )) 210 795 4935 675
  expect_result "1.23456789022222E+23" "24 digits + 13 digits at $dpi dpi"

  xdotool type --delay 20 "2^1000"
  xdotool key Return
  expect_result "1.07150860718627E+301" "2^1000 at $dpi dpi"

  # The longest kind of number: sign, 15 digits, a negative 3-digit exponent.
  xdotool key Escape F9
  xdotool type --delay 20 "2/3^701"
  xdotool key Return
  sleep 0.3
  import -window root "$shot-longest.png"
  expect_clear "$shot-longest.png" "the longest number at $dpi dpi" $(( $(px 4935) * 2 / 3 )) 210 795 4935 675
  expect_result "-3.63100964034156E-124" "-2/3^701 at $dpi dpi"

  # The right tray's rows, for a look.
  xdotool mousemove $((WIN_X + $(px 5242))) $((WIN_Y + $(px 2310))) click 1
  sleep 1.5
  import -window root "$shot-tray.png"
  stop_orvim
  unset QT_FONT_DPI
}

run_at 96
run_at 120
echo "display fit test passed"
