#!/usr/bin/env bash
# Runs a program in a window of its own on the current display, lets it run a while,
# and grabs that window with ImageMagick:
#   grab-window.sh PROGRAM WAIT_SECONDS QUALITY OUTPUT
# The program runs in the current directory. scripts/screenshot.sh calls it under Xvfb.
set -euo pipefail
[ $# -eq 4 ] || { echo "usage: $0 PROGRAM WAIT_SECONDS QUALITY OUTPUT" >&2; exit 2; }
program_path=$1
wait_seconds=$2
quality=$3
output=$4

# The window is titled with the program name as invoked; a plain name is easy to
# find again.
title=liquid-screenshot
(exec -a "$title" "$program_path" >/dev/null) &
program=$!
trap 'kill "$program" 2>/dev/null || true' EXIT
window=$(timeout 20 xdotool search --sync --name "^$title\$" | head -n 1)
# The window must lie wholly on the screen, or its grab holds garbage where it does not.
xdotool windowmove "$window" 0 0
sleep "$wait_seconds"
import -silent -window "$window" -quality "$quality" "$output"
