# Set-up of the whole-process benchmarks that compare talma with Lua and
# Python (sourced, with $build set): checks that talma and talma-asm are
# built, installs lua5.4 with apt-get when it is missing, picks Debian's
# python3 where it is installed (else the one on the PATH) as $python, and
# makes the temporary folder $work, removed on exit.
for tool in talma talma-asm; do
    [[ -x $build/$tool ]] || { echo "no $build/$tool: build it first" >&2; exit 2; }
done
if ! command -v lua5.4 >/dev/null; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq lua5.4
fi
python=python3
[[ -x /usr/bin/python3 ]] && python=/usr/bin/python3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
