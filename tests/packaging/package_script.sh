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
  "1|six digits|--base-url https://pay.example.com/ --field-key 12345x"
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

# What an accepted run hands the release configuration: the settings of an earlier one dropped,
# then the given ones and those derived from the server's address.
package --base-url https://pay.example.com --contact-link https://other.example.com/c.html --field-key 135791
expected=(
  --preset release -U 'CORVANTA_SETTING_*'
  -DCORVANTA_SETTING_BASE_URL=https://pay.example.com/
  -DCORVANTA_SETTING_HELP_PAGE_URL=https://pay.example.com/help.html
  -DCORVANTA_SETTING_ALIPAY_SIGNUP_PAGE_URL=https://pay.example.com/alipay_signup.html
  -DCORVANTA_SETTING_BAIDU_WALLET_PAGE_URL=https://pay.example.com/baidu_wallet.html
  -DCORVANTA_SETTING_MAKER_CONTACT_LINK=https://other.example.com/c.html
  -DCORVANTA_SETTING_FIELD_KEY=135791
  -DCORVANTA_SETTING_UPDATE_PUBLIC_KEY=
)
# The order of the defines does not matter; the drop must come before them.
given=$(head -n4 "$work/cmake-arguments"; tail -n +5 "$work/cmake-arguments" | sort)
wanted=$(printf '%s\n' "${expected[@]:0:4}"; printf '%s\n' "${expected[@]:4}" | sort)
if [ "$given" = "$wanted" ]; then echo "ok: configured with the given and derived settings"; else
  echo "FAILED: configured with:"
  echo "$given"
  echo "expected:"
  echo "$wanted"
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all package.sh checks passed"
