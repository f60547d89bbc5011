#!/usr/bin/env bash
# The real program in a real X server: start it, click keypad buttons and type
# keys with xdotool, copy the result display to the clipboard the way a user
# would, and check what it shows. Screenshots go to the given folder.
# Usage: keypad_xvfb.sh ORVIM_EXECUTABLE SCREENSHOT_DIR
set -euo pipefail

# Re-runs this script inside its own X server, then gives the helpers.

ORVIM=$1
SHOTS=$2
mkdir -p "$SHOTS"
source "$(dirname "$0")/xvfb_lib.sh"

start_orvim "$ORVIM"
import -window root "$SHOTS/keypad-start.png"

# Twips of a keypad button's top-left corner -> the pixel at its centre.
click_key() {  # left top (twips)
  click_at $(( $1 / 15 + 36 )) $(( $2 / 15 + 16 ))
}
click_key 330 4755    # 1
click_key 1530 4755   # 2
click_key 3930 3555   # +
click_key 2730 4755   # 3
click_key 2730 5355   # =
expect_result "15" "clicks 1 2 + 3 ="

click_key 330 2355    # AC
expect_result "0" "AC"

# Typing goes to the calculator wherever the focus is in the window.
xdotool mousemove $((WIN_X + 180)) $((WIN_Y + 250))
xdotool type --delay 30 "7*6"
xdotool key --delay 30 Return
expect_result "42" "typed 7*6 Enter"
xdotool key --delay 30 BackSpace
expect_result "4" "Backspace"
import -window root "$SHOTS/keypad-end.png"

stop_orvim
echo "keypad test passed"
