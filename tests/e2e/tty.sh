#!/usr/bin/env bash
# The real terminal, in tmux: every test runs its own tmux server on a
# private socket, types with send-keys, reads the screen with capture-pane
# (waiting for what it expects with a bounded poll) and ends only that
# server. talma logs on through the logon screen; talma-term-probe drives the
# screen manager for keys, popups, typing, Latin-1 letters and the help viewer;
# a person fills a form of a catalog program.
# a program of printed forms runs on the real terminal.
source "$(dirname "${BASH_SOURCE[0]}")/common.bash"

if ! command -v tmux >/dev/null; then
  echo "skipped: tmux is not installed"
  exit 77
fi

export LANG=C.UTF-8 LC_ALL=C.UTF-8
socket="talma-tty-$$"
servers=()
cleanup() {
  local s
  for s in "${servers[@]}"; do tmux -L "$s" kill-server 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# start NAME COMMAND...: a new tmux server NAME with one 80 x 24 window that
# runs the command (through sh), then keeps the pane for reading.
n=0
start() {
  n=$((n + 1))
  srv="$socket-$n-$1"
  shift
  servers+=("$srv")
  printf '%s\n' "$*" >"$work/$srv.cmd"
  tmux -L "$srv" -f /dev/null new-session -d -x 80 -y 24 \
    "env TERM=tmux-256color LANG=C.UTF-8 LC_ALL=C.UTF-8 sh $work/$srv.cmd; echo \"[exit \$?]\"; stty -a | tr ' ' '\n' | grep -x -e icanon -e echo | tr '\n' ' '; echo; sleep 300"
  tmux -L "$srv" set-option -g remain-on-exit on >/dev/null
}
keys() { tmux -L "$srv" send-keys "$@"; }
pane() { tmux -L "$srv" capture-pane -p "$@"; }

# wait_for TEXT: polls the pane (up to 20 seconds) until it shows TEXT.
wait_for() {
  local i
  for ((i = 0; i < 400; i++)); do
    if pane | grep -qF -- "$1"; then return 0; fi
    sleep 0.05
  done
  return 1
}

ok() { echo "ok   $1"; }
fail() {
  echo "FAIL $1"
  pane | sed 's/^/     | /'
  failures=$((failures + 1))
}
check() { # NAME TEXT: the pane shows TEXT (waiting for it)
  if wait_for "$2"; then ok "$1"; else fail "$1: no '$2'"; fi
}
done_with() { tmux -L "$srv" kill-server 2>/dev/null || true; }

probe=$(command -v talma-term-probe)
talma=$(command -v talma)

# --- every key of the key table gives its number ---------------------------------
start keys "exec $probe keys"
check "the probe is on the screen" "press keys"
# tmux key name, terminal key number
table=(Enter:2 Escape:15 F1:3 F2:4 F3:5 F4:6 F5:7 F6:8 F7:9 F8:10 F9:11 F10:12 F11:13 F12:14
  PageUp:27 PageDown:28 S-Left:29 S-Right:30 C-k:31 C-y:32 C-v:33 C-b:34 C-n:38 C-x:39 C-t:40
  C-l:41 C-r:47 C-w:48 C-q:49 C-p:50 Up:53 Down:54 Right:55 Left:56 Tab:59 BTab:60 Home:72 End:73)
bad=""
for entry in "${table[@]}"; do
  key=${entry%%:*}
  number=${entry##*:}
  keys "$key"
  # (neighbours in the table differ, so each key changes the screen)
  if ! wait_for "last key $number code"; then bad="$bad $key"; fi
done
if [ -z "$bad" ]; then ok "every key of the table gives its number"; else fail "keys without their number:$bad"; fi

# --- Ctrl-C during input: 16801, the terminal restored, the final line shown --------
keys C-c
check "Ctrl-C stops the run with 16801" "16801 User interrupt"
check "the run ends with exit code 8" "[exit 8]"
check "the shell's terminal modes are back" "icanon echo"
done_with

# --- a framed popup with colours and line drawing ---------------------------------
start popup "exec $probe popup"
check "the popup shows its title on the frame" "Colours"
if pane | grep -q "┌─.*Colours.*─┐" && pane | grep -q "└──*┘" && pane | grep -q "│ (   ) red"; then
  ok "the frame is drawn with line characters"
else
  fail "no line-drawn frame"
fi
# Slot 0 is white on blue; the frame (slot 6) light blue on blue.
if pane -e | grep -q $'\e\\[[0-9;]*44m' && pane -e | grep -q $'\e\\[[0-9;]*36m'; then
  ok "the popup's colours"
else
  fail "no colours in the popup"
fi
keys -l x # into the first check box, where the cursor is
keys Enter
check "a mark typed in the popup is taken" "marks X - -"
done_with

# --- typing, insert mode and its tag ----------------------------------------------------
start input "exec $probe input"
check "the input field is there" "Name:"
keys -l "abc"
keys Home
keys IC
check "insert mode shows its tag" "INSERT"
keys -l "X"
keys Left DC
keys Enter
check "typing, insert mode and delete in the field" "field: abc"
done_with
start input2 "exec $probe input"
check "the input field is there again" "Name:"
keys -l "world"
keys Home IC
keys -l "hello "
keys BSpace
keys Enter
check "inserted text moves the rest of the field" "field: helloworld"
done_with

start input3 "exec $probe input"
check "the input field for letters" "Name:"
keys -l "Zoë"
keys Enter
check "a typed ISO 8859-1 letter, in the final line too" "field: Zoë"
done_with

# --- the editor: typing in the body, insert mode, cursor keys ---------------------------
start editor "exec $probe editor"
check "the editor shows the text" "line 3"
keys -l "XY"
keys IC
check "insert mode shows its tag below the body" "INSERT"
keys -l "ab"
keys IC Down Home
keys -l "Q"
keys F3
check "overtyped, inserted and moved-to text is read back" "text: XYabne 1|Qine 2|line 3 key 8"
check "the editor's probe ends" "[exit 0]"
done_with

# --- an ISO 8859-1 letter in a UTF-8 locale ----------------------------------------------
start latin1 "exec $probe latin1"
check "ISO 8859-1 letters show right in UTF-8" "Grüße, café"
keys Enter
check "the probe ends" "[exit 0]"
done_with

# --- a waited command suspends the screen, which comes back after it ---------------
start command "exec $probe command"
check "the screen before the command" "the screen before the command"
keys Enter
check "the command has the terminal" "shell-output"
if pane | grep -q "the screen before the command"; then
  fail "the screen stays while the command runs"
else
  ok "the screen is suspended while the command runs"
fi
keys -l "yes"
keys Enter
check "the screen comes back after the command" "the screen before the command"
check "the command's status" "result 4 code 0"
if pane | grep -q "got yes"; then fail "the command's output stays on the screen"; else ok "the screen is redrawn"; fi
keys Enter
check "the probe ends after the command" "[exit 0]"
check "the terminal modes are back after the command" "icanon echo"
done_with

# --- a colour chosen in the presentation editor shows at once -----------------------------
# (no element of the default presentation is green: SGR 42 shows only the choice)
start presentation "exec $probe presentation"
check "the presentation editor" "Sample"
if pane -e | grep -q $'\e\\[[0-9;]*42m'; then fail "green before it was chosen"; fi
keys Tab Tab # from the name field to element 1's check box
keys -l x
keys F10 # the program's F4: the background popup
check "the background popup" "light blue"
keys Tab Tab Tab # from white to green
keys -l x # (a full field moves on to the next: yellow)
keys Tab # to blue, the background until now
keys -l " "
keys Enter
check "back in the editor" "Sample"
if pane -e | grep -q $'\e\\[[0-9;]*42m'; then
  ok "the chosen background shows at once"
else
  fail "no green background after the choice"
fi
keys F3 # the program's F9 leaves without storing
check "the editor ends without storing" "presentation stored 0"
done_with

# --- SYSEDIT: the system editor has the terminal, the screen comes back ------------------
cat >"$work/editor.sh" <<'SCRIPT'
#!/bin/sh
echo "editing $(cat "$1")"
read line
echo "$line" >>"$1"
SCRIPT
chmod +x "$work/editor.sh"
start sysedit "TALMA_PROBE_EDITOR=$work/editor.sh TMPDIR=$work exec $probe sysedit"
check "the editor before SYSEDIT" "the text before SYSEDIT"
keys -l "SYSEDIT"
keys Enter
check "the system editor has the terminal" "editing the text before SYSEDIT"
if pane | grep -q "===>"; then
  fail "the editor's screen stays while the system editor runs"
else
  ok "the screen is suspended while the system editor runs"
fi
keys -l "an added line"
keys Enter
check "the editor's screen comes back after SYSEDIT" "===>"
check "the edited text replaced the text" "an added line"
if pane | grep -q "editing"; then fail "the system editor's output stays on the screen"; else ok "the editor's screen is redrawn"; fi
if ls "$work"/ed.* >/dev/null 2>&1; then fail "the temporary file is left behind"; else ok "the temporary file is removed"; fi
keys F3
check "the editor ends with the edited text" "text: the text before SYSEDIT|an added line"
check "the probe ends after SYSEDIT" "[exit 0]"
check "the terminal modes are back after SYSEDIT" "icanon echo"
done_with

# --- a form's action bar: cursor keys, a pull-down, a letter, a sub-menu ---------------------
start menu "exec $probe menu"
check "the action bar is on the screen" "File.. Edit Help"
keys Right
keys Left
keys Down
check "the pull-down opens below its item" "Recent.."
keys r
check "a letter opens the sub-menu" "Two"
keys Down
keys Enter
check "the chosen path and its key" "menu chosen File/Recent/Two/Two key ENTER"
check "the menu's probe ends" "[exit 0]"
done_with
start menu-cancel "exec $probe menu"
check "the action bar again" "File.. Edit Help"
keys Down
check "the pull-down again" "Recent.."
keys Escape
check "Esc leaves the menu without a choice" "menu left ///"
done_with

# --- the logon screen ---------------------------------------------------------------------
new_db demo
add_user demo demo RESOURCE secret
korval-admin load demo "$TALMA_SOURCE_DIR/examples/messages.seed" >/dev/null
talma-asm -o "$work/shop.tkc" "$TALMA_SOURCE_DIR/examples/shop.tasm"
korval-admin code-file demo TEST "$work/shop.tkc" >/dev/null
logon="exec env TALMA_DATA=$TALMA_DATA HOME=$HOME $talma --user demo --database demo --program shop"

# --- the help viewer: a link reached with Tab, followed with the help key ----------------
korval-admin load demo "$TALMA_SOURCE_DIR/examples/help.seed" >/dev/null
start help "exec env TALMA_DATA=$TALMA_DATA HOME=$HOME TALMA_PROBE_DB=demo TALMA_PROBE_USER=DEMO TALMA_PASSWORD=SECRET $probe help"
check "the help viewer shows its topic" "The shop application"
check "the help key line" "Help"
keys Tab
keys F1
check "Tab and the help key follow the second link" "The total is the count times the price."
keys F2
check "F7 goes back to the page of the link" "The shop application"
keys F3
check "F9 ends the viewer" "help done"
done_with

start logon "$logon"
check "the logon screen" "USERNAME   ==> DEMO"
check "the logo's title" "Talma"
check "the key line" "3=End"
if pane -e | grep -q $'\e\\[[0-9;]*44m' && pane -e | grep -qE $'\e\\[([0-9]+;)*1(;[0-9]+)*m'; then
  ok "the logon screen's colours"
else
  fail "no colours on the logon screen"
fi
keys Tab
keys -l "wrong-pw"
sleep 0.2
if pane | grep -q "wrong-pw"; then fail "the typed password shows"; else ok "the typed password never shows"; fi
keys Enter
check "a wrong password gives its message" "-4008"
if pane | grep -q "wrong-pw"; then fail "the password shows after the attempt"; else ok "the password stays hidden"; fi
# The window grows; the screen keeps the size of the start.
tmux -L "$srv" resize-window -x 100 -y 30
sleep 0.3
keys Tab
check "after a resize the screen is redrawn" "SERVERDB   ==> demo"
if [ "$(pane | sed -n 23p | cut -c 1-80 | grep -c '3=End')" = 1 ] && [ -z "$(pane | sed -n '25,30p' | tr -d ' \n')" ]; then
  ok "a resize keeps the size"
else
  fail "the size changed with the window"
fi
keys -l "secret"
keys Enter
check "logged on, the demo program runs" "7 items at 12.5: total 78.75"
check "the run ends with 0 and the shell's modes are back" "[exit 0]"
check "the terminal modes are restored" "icanon echo"
done_with

# --- leaving the logon screen with its End key ------------------------------------------
start leave "$logon"
check "the logon screen again" "USERNAME   ==>"
keys F3
check "F3 (END) leaves with 99" "[exit 99]"
done_with

# --- a killed pane ends the process without spinning -------------------------------------
start hangup "$logon"
check "the logon screen for the hang-up" "USERNAME   ==>"
pid=$(pgrep -P "$(tmux -L "$srv" display -p '#{pane_pid}')" || true)
if [ -z "$pid" ]; then
  fail "no talma process"
else
  tmux -L "$srv" kill-pane -t 0
  gone=0
  for ((i = 0; i < 100; i++)); do
    if ! kill -0 "$pid" 2>/dev/null; then gone=1; break; fi
    sleep 0.1
  done
  if [ "$gone" = 1 ]; then
    ok "a killed pane ends the process"
  else
    ticks=$(awk '{print $14 + $15}' "/proc/$pid/stat")
    sleep 1
    now=$(awk '{print $14 + $15}' "/proc/$pid/stat")
    echo "FAIL the process still runs after its pane was killed (CPU ticks $ticks -> $now)"
    failures=$((failures + 1))
    kill "$pid" 2>/dev/null || true
  fi
fi
done_with

# --- a person fills a form: two fields typed, the program prints them -------------------
new_db formsdb
add_user formsdb alice RESOURCE secret
{
  printf '.start ALICE INPUT START\n.module ALICE INPUT START\n.kind routine\n'
  printf '        load.int 0\n        call.begin\n        load.string 1\n        call.form\n'
  printf '        control.endblock\n.strings ENG\n        "FORM"\n'
  cat "$E2E_DIR/forms/input.tasm"
} >"$work/input.tasm"
talma-asm -o "$work/input.tkc" "$work/input.tasm"
korval-admin code-file formsdb TEST "$work/input.tkc" >/dev/null
start form "exec env TALMA_DATA=$TALMA_DATA HOME=$HOME TALMA_PASSWORD=secret $talma --user alice --database formsdb --program input"
check "the form is on the screen" "Name:  Smith"
keys -l "Jones"
keys Tab
keys -l "Paris"
check "the typed text is in the fields" "City:  Paris"
keys Enter
check "the program prints what was typed" "name=Jones city=Paris"
check "the form's run ends with 0" "[exit 0]"
done_with

# --- a scrolling list paged with PgDn and picked with Enter --------------------------------
talma-asm -o "$work/list.tkc" "$E2E_DIR/forms/list.tasm"
start list "exec env TALMA_DATA=$TALMA_DATA HOME=$HOME $talma --file $work/list.tkc"
check "the list shows its first rows" "ITEM05"
keys PageDown
check "PgDn pages down to the second page" "ITEM10"
keys PageDown
check "PgDn again stops at the last page" "ITEM12"
keys Enter
check "the run ends with 0" "[exit 0]"
if pane | grep -qx "ITEM12"; then
  ok "Enter picks the current row, the last one, and the run ends with it"
else
  fail "no final line ITEM12"
fi
done_with

# --- a printed form on the real terminal: the job as in batch mode ------------------------
source "$E2E_DIR/forms/print_db.bash"
print_db prt
mkdir -p "$work/queue"
start print "exec env TALMA_DATA=$TALMA_DATA HOME=$HOME TALMA_PRINT_DIR=$work/queue TALMA_PASSWORD=secret $talma --user alice --database prt --program print"
check "the printed forms' run ends with its final line" "printed"
check "the run ends with 0" "[exit 0]"
check "the terminal modes are restored after printing" "icanon echo"
jobs=("$work"/queue/*)
if [ "${#jobs[@]}" -eq 1 ] && cmp -s "$E2E_DIR/forms/print.golden" "${jobs[0]}"; then
  ok "the print job of the terminal run"
else
  fail "the print job of the terminal run differs from the golden file"
fi
done_with

finish
