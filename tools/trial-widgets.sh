# Sourced by the two-window trials (tools/rooms-chat-trial, tools/rooms-approval-trial):
# the users' apps and clicks and typing by objectName. The trial sets work, app,
# store and out and the displays of its users (declare -A displays=([ana]=93 [ben]=94));
# each app runs with ORVANE_WIDGET_MAP=$work/WHO.map (README, Development), and
# WHO is also a command that runs xdotool on that user's display.

for who in "${!displays[@]}"; do
  eval "$who() { DISPLAY=:${displays[$who]} xdotool \"\$@\"; }"
done
start_displays() {
  local d
  for d in "${displays[@]}"; do
    Xvfb ":$d" -screen 0 1400x900x24 -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
  done
  sleep 1
}
launch() {  # who: the user's app on its display, writing its widget map
  DISPLAY=":${displays[$1]}" ORVANE_WIDGET_MAP="$work/$1.map" "$app" --profile "$work/$1" --store "$store" \
    >"$work/$1.log" 2>&1 &
  pids+=($!)
}
n=0
shot() {  # who name: the window (1280 x 800 at the top left) into $out/NN-who-name.png
  n=$((n + 1))
  DISPLAY=":${displays[$1]}" import -window root -crop 1280x800+0+0 "$out/$(printf %02d $n)-$1-$2.png"
}
rail_rooms() { "$1" mousemove 44 178 click 1; sleep 2; }  # who: the rail's Rooms item (a painted rail)

# The line of the topmost shown widget called name in who's map ("name x y w h"),
# once it has stayed in place for two rewrites of the map (a page still laying
# itself out moves its fields), waiting up to 18 s for it.
where() {  # who name
  local line="" last="" i
  for i in $(seq 60); do
    line=$(grep "^$2 " "$work/$1.map" 2>/dev/null | tail -1 || true)
    [ -n "$line" ] && [ "$line" = "$last" ] && break
    last=$line
    line=""
    sleep 0.3
  done
  [ -n "$line" ] || { echo "$1: no widget $2 (steady) on the screen" >&2; exit 1; }
  echo "$line"
}
shown() { grep -q "^$2 " "$work/$1.map" 2>/dev/null; }  # who name
# The first shown name that starts with prefix (a card of an id not known in advance).
first_named() {  # who prefix
  where "$1" "$2[^ ]*" | cut -d' ' -f1
}
tap() {  # who name [seconds to wait after]: a click on its centre
  local _ x y
  read -r _ x y _ < <(where "$1" "$2")
  "$1" mousemove "$x" "$y" click 1
  sleep "${3:-1}"
}
# A click on the centre where name is now, for a control that never stays in
# place (the timer page's buddy panel bobs with the mascot), waiting up to 18 s for it.
tap_moving() {  # who name [seconds to wait after]
  local line="" i _ x y
  for i in $(seq 60); do
    line=$(grep "^$2 " "$work/$1.map" 2>/dev/null | tail -1 || true)
    [ -n "$line" ] && break
    sleep 0.3
  done
  [ -n "$line" ] || { echo "$1: no widget $2 on the screen" >&2; exit 1; }
  read -r _ x y _ <<<"$line"
  "$1" mousemove "$x" "$y" click 1
  sleep "${3:-1}"
}
tap_end() {  # who name: a click 28 px inside its right end (a settings row's switch)
  local _ x y w
  read -r _ x y w _ < <(where "$1" "$2")
  "$1" mousemove $((x + w / 2 - 28)) "$y" click 1
  sleep 1
}
hold() {  # who name: a long press on its centre
  local _ x y
  read -r _ x y _ < <(where "$1" "$2")
  "$1" mousemove "$x" "$y" mousedown 1
  sleep 0.9
  "$1" mouseup 1
  sleep 1.5
}
write() {  # who field text: replaces the field's text by typing
  tap "$1" "$2" 0.3
  "$1" key ctrl+a
  "$1" type --delay 25 "$3"
}
