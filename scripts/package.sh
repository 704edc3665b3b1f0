#!/usr/bin/env bash
# Makes the Debian package of a release build of Corvanta, for the shop's server:
#
#   scripts/package.sh --base-url https://your-server/ [options]
#
# The package holds both programs with everything the build assembles beside them, under
# /usr/lib/corvanta/program, a launcher (/usr/bin/corvanta) that runs each user's copy of that
# folder, the menu entry and its icons. It lands in build/packages/ (or --output FOLDER).
#
# Every setting not given takes the build's release default, whatever an earlier run gave.
#
# Options (addresses must be https, as a release build takes only those):
#   --base-url URL              the maker's server, ending in /            (required)
#   --contact-link URL          the login window's contact link    (default: base URL + contact.html)
#   --help-page-url URL         the cashier window's help page     (default: base URL + help.html)
#   --alipay-signup-url URL     the Alipay sign-up page            (default: base URL + alipay_signup.html)
#   --baidu-wallet-url URL      the Baidu wallet page              (default: base URL + baidu_wallet.html)
#   --wechat-pay-api-base URL   WeChat Pay's merchant API          (default: the build's)
#   --wechat-public-api-base URL  WeChat's public-platform API     (default: the build's)
#   --field-key DIGITS          the six digits shared with that server (default: the build's)
#   --update-public-key KEY     Ed25519 key of the update packages (default: none, unsigned)
#   --output FOLDER             where the package goes             (default: build/packages)
set -euo pipefail
caller=$PWD
cd "$(dirname "$0")/.."

usage() {
  sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2
  exit 2
}

declare -A address=()
key=""
field_key=""
output=build/packages
while [ $# -gt 0 ]; do
  [ $# -ge 2 ] || usage
  case "$1" in
    --base-url) address[BASE_URL]=$2 ;;
    --contact-link) address[MAKER_CONTACT_LINK]=$2 ;;
    --help-page-url) address[HELP_PAGE_URL]=$2 ;;
    --alipay-signup-url) address[ALIPAY_SIGNUP_PAGE_URL]=$2 ;;
    --baidu-wallet-url) address[BAIDU_WALLET_PAGE_URL]=$2 ;;
    --wechat-pay-api-base) address[WECHAT_PAY_API_BASE]=$2 ;;
    --wechat-public-api-base) address[WECHAT_PUBLIC_API_BASE]=$2 ;;
    --field-key) field_key=$2 ;;
    --update-public-key) key=$2 ;;
    --output) output=$(cd "$caller" && realpath -m -- "$2") ;;
    *) usage ;;
  esac
  shift 2
done

base=${address[BASE_URL]:-}
[ -n "$base" ] || {
  echo "package.sh: give the maker's server: --base-url https://your-server/" >&2
  exit 2
}
case "$base" in */) ;; *) base=$base/ address[BASE_URL]=$base ;; esac
: "${address[MAKER_CONTACT_LINK]:=${base}contact.html}"
: "${address[HELP_PAGE_URL]:=${base}help.html}"
: "${address[ALIPAY_SIGNUP_PAGE_URL]:=${base}alipay_signup.html}"
: "${address[BAIDU_WALLET_PAGE_URL]:=${base}baidu_wallet.html}"

# The same rule the release configuration holds its addresses to, said before anything is built.
refused=""
defines=()
for name in "${!address[@]}"; do
  value=${address[$name]}
  if ! [[ ${value,,} =~ ^https://[^/] ]]; then
    refused+=$'\n'"  ${name} = \"${value}\""
  fi
  defines+=("-DCORVANTA_SETTING_${name}=${value}")
done
if [ -n "$refused" ]; then
  echo "package.sh: a release package takes only https addresses; these are not:$refused" >&2
  exit 1
fi

if [ -n "$field_key" ]; then
  [[ $field_key =~ ^[0-9]{6}$ ]] || {
    echo "package.sh: the field key is six digits, not \"$field_key\"" >&2
    exit 1
  }
  defines+=("-DCORVANTA_SETTING_FIELD_KEY=$field_key")
fi
defines+=("-DCORVANTA_SETTING_UPDATE_PUBLIC_KEY=$key")

# The settings of an earlier configuration are dropped first, so the package holds exactly these.
cmake --preset release -U 'CORVANTA_SETTING_*' "${defines[@]}"
cmake --build --preset release -j"${JOBS:-$(nproc)}"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
cmake --install build/release --prefix "$root/usr" --strip >/dev/null
deb=$(packaging/build_deb.sh "$root" "$output")
echo "package: $deb"
