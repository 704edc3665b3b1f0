#!/usr/bin/env bash
# scripts/package.sh takes the release's addresses as arguments and refuses any that is not https
# before it builds anything; the addresses it accepts reach the release configuration, the pages
# derived from the server's address when not given. A stand-in cmake notes its arguments and
# stops the script, so no build is made.
set -euo pipefail
script=$1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cat >"$work/bin/cmake" <<EOF
#!/bin/sh
printf '%s\n' "\$@" >"$work/cmake-arguments"
exit 3
EOF
chmod 755 "$work/bin/cmake"
failures=0

# package ARGUMENTS...: runs the script; sets status, its messages in $work/err.
package() {
  rm -f "$work/cmake-arguments"
  status=0
  PATH="$work/bin:$PATH" bash "$script" "$@" >/dev/null 2>"$work/err" || status=$?
}

# Each row: the expected exit status, a word the message must hold (- for none), the arguments.
rows=(
  "2|--base-url|"
  "1|BASE_URL = \"http://pay.example.com/\"|--base-url http://pay.example.com/"
  "1|HELP_PAGE_URL = \"http://pay.example.com/help\"|--base-url https://pay.example.com/ --help-page-url http://pay.example.com/help"
  "1|WECHAT_PAY_API_BASE = \"ftp://api.example.com/\"|--base-url https://pay.example.com/ --wechat-pay-api-base ftp://api.example.com/"
  "1|BASE_URL = \"https:///nohost/\"|--base-url https:///nohost/"
  "2|Options|--base-url https://pay.example.com/ --bogus x"
  "3|-|--base-url HTTPS://pay.example.com"
)
for row in "${rows[@]}"; do
  IFS='|' read -r expected message arguments <<<"$row"
  # shellcheck disable=SC2086
  package $arguments
  if [ "$status" != "$expected" ]; then
    echo "FAILED: package.sh $arguments: exit $status, expected $expected"
    cat "$work/err"
    failures=$((failures + 1))
  elif [ "$message" != - ] && ! grep -qF -- "$message" "$work/err"; then
    echo "FAILED: package.sh $arguments: the message lacks $message"
    cat "$work/err"
    failures=$((failures + 1))
  elif [ "$expected" != 3 ] && [ -e "$work/cmake-arguments" ]; then
    echo "FAILED: package.sh $arguments: configured a build after refusing"
    failures=$((failures + 1))
  else
    echo "ok: package.sh $arguments: exit $status"
  fi
done

# What an accepted run hands the release configuration.
package --base-url https://pay.example.com --contact-link https://other.example.com/c.html
for define in -DCORVANTA_SETTING_BASE_URL=https://pay.example.com/ \
  -DCORVANTA_SETTING_HELP_PAGE_URL=https://pay.example.com/help.html \
  -DCORVANTA_SETTING_ALIPAY_SIGNUP_PAGE_URL=https://pay.example.com/alipay_signup.html \
  -DCORVANTA_SETTING_BAIDU_WALLET_PAGE_URL=https://pay.example.com/baidu_wallet.html \
  -DCORVANTA_SETTING_MAKER_CONTACT_LINK=https://other.example.com/c.html \
  -DCORVANTA_SETTING_UPDATE_PUBLIC_KEY= --preset release; do
  if grep -qxF -- "$define" "$work/cmake-arguments"; then echo "ok: configured with $define"; else
    echo "FAILED: the configuration lacks $define"
    failures=$((failures + 1))
  fi
done

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all package.sh checks passed"
