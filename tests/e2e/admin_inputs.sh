#!/usr/bin/env bash
# korval-admin reads bounded inputs: files that are no regular files or that
# exceed their format's size are refused at once, and a password file must be
# private to its owner.
source "${TALMA_E2E_DIR:-$(dirname "$0")}/common.bash"

new_db ADM

# refused CMD...: the command fails with a message that contains $want.
refused() {
  local msg
  if msg=$(timeout 20 "$@" 2>&1); then
    echo "accepted: $*"; failures=$((failures + 1)); return
  fi
  case "$msg" in
    *"$want"*) ;;
    *) echo "unexpected message for $*: $msg"; failures=$((failures + 1)) ;;
  esac
}

want="not a regular file"
refused korval-admin module ADM alice shop start TEST /dev/zero
refused korval-admin code-file ADM TEST /dev/zero
refused korval-admin load ADM /dev/zero
mkfifo "$work/fifo"
refused korval-admin module ADM alice shop start TEST "$work/fifo"

want="larger than"
truncate -s 3G "$work/huge"
refused korval-admin module ADM alice shop start TEST "$work/huge"
refused korval-admin code-file ADM TEST "$work/huge"
refused korval-admin load ADM "$work/huge"

# Only module images that talma loads go into the catalog.
want="not a module image talma loads"
printf 'no module here, just bytes\n' >"$work/junk.tkm"
refused korval-admin module ADM alice shop start TEST "$work/junk.tkm"
asm_image good <<'EOF'
.module ALICE SHOP START
        control.endblock
EOF
korval-admin module ADM alice shop start TEST "$work/good.tkm" >/dev/null ||
  { echo "a good module image refused"; failures=$((failures + 1)); }

printf 'secret\n' >"$work/pw"
chmod 644 "$work/pw"
want="readable by others"
refused korval-admin add-user ADM alice --password-file "$work/pw"
want="not a regular file"
refused korval-admin add-user ADM alice --password-file /dev/zero
chmod 600 "$work/pw"
korval-admin add-user ADM alice --password-file "$work/pw" >/dev/null || { echo "private file refused"; failures=$((failures + 1)); }

finish
