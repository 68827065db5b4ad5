#!/usr/bin/env bash
# The manual page marvane(1): clean under mandoc's and groff's checks, renders
# through man(1) without a warning in a UTF-8 and an ASCII locale, holds every
# section a sysop looks for, and documents every message the program can end
# with. README.md, the sysop's guide, must list the same messages.
set -euo pipefail
source_dir=${MARVANE_SOURCE:-$(cd "$(dirname "$0")/../.." && pwd)}
page=$source_dir/man/marvane.1
readme=$source_dir/README.md
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

for tool in mandoc groff man lexgrog; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (apt-get install mandoc man-db)" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# --- linting: any message at all (style included) is a fault
if ! mandoc -Tlint "$page" >"$work/lint" 2>&1 || [ -s "$work/lint" ]; then
  fail "mandoc -Tlint:"; cat "$work/lint" >&2
fi
if ! groff -ww -z -man "$page" 2>"$work/groff" || [ -s "$work/groff" ]; then
  fail "groff -ww:"; cat "$work/groff" >&2
fi

# The Windows package's form of the page (register windows set to 1) is
# linted the same way.
grep -qx '\.nr windows 0' "$page" || fail "the page does not set the register windows"
sed 's/^\.nr windows 0$/.nr windows 1/' "$page" >"$work/windows.1"
if ! mandoc -Tlint "$work/windows.1" >"$work/lint" 2>&1 || [ -s "$work/lint" ]; then
  fail "mandoc -Tlint, Windows form:"; cat "$work/lint" >&2
fi
if ! groff -ww -z -man "$work/windows.1" 2>"$work/groff" || [ -s "$work/groff" ]; then
  fail "groff -ww, Windows form:"; cat "$work/groff" >&2
fi

# --- rendering through man(1), as a user reads it
for locale in C.UTF-8 C; do
  if ! LC_ALL=$locale MANWIDTH=80 man --warnings -l "$page" >"$work/rendered.$locale" 2>"$work/warnings" ||
     [ -s "$work/warnings" ]; then
    fail "man -l in locale $locale:"; cat "$work/warnings" >&2
  fi
done
rendered=$work/rendered.C.UTF-8
width=$(LC_ALL=C.UTF-8 wc -L <"$rendered")
[ "$width" -le 80 ] || fail "rendered lines $width columns wide, more than 80"
# Message texts are quoted exactly; a hyphenation break would split one.
if grep -q '‐$' "$rendered"; then fail "words hyphenated across lines"; fi

# --- sections
for section in NAME SYNOPSIS DESCRIPTION OPTIONS ENVIRONMENT FILES "EXIT STATUS" DIAGNOSTICS EXAMPLES NOTES; do
  grep -qx "\.SH $section\|\.SH \"$section\"" "$page" || fail "no .SH $section in the source"
  grep -qx "$section" "$rendered" || fail "section $section not rendered"
done
section_text() {  # the rendered text of one section
  awk -v want="$1" '/^[A-Z][A-Z ]*$/ { inside = ($0 == want); next } inside' "$rendered"
}

# --- NAME line as whatis/apropos read it, and the version in the footer
whatis_line=$(lexgrog "$page" 2>&1 || true)
[[ $whatis_line == *'"marvane - '* ]] || fail "lexgrog does not parse the NAME line: $whatis_line"
version=$(sed -n 's/^project(marvane VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
[ -n "$version" ] || fail "no project version in CMakeLists.txt"
grep -q "^\.TH MARVANE 1 [^ ]* \"Marvane $version\"" "$page" || fail ".TH does not name Marvane $version"
section_text SYNOPSIS | grep -q 'marvane \[BBS start command \.\.\.\]' || fail "SYNOPSIS form"
for option in --help --version; do
  section_text SYNOPSIS | grep -qx " *marvane $option" || fail "SYNOPSIS has no form \"marvane $option\""
  section_text OPTIONS | grep -qE "^ +$option( |$)" || fail "OPTIONS has no entry $option"
done

# --- the environment and the files a sysop must know about
for variable in RA COMSPEC LANG LC_ALL TERM NO_COLOR; do
  section_text ENVIRONMENT | grep -qw "$variable" || fail "ENVIRONMENT does not describe $variable"
done
for name in MARVANE.DAT 01.DAT 10.DAT EXITINFO.BBS; do
  section_text FILES | grep -qF "$name" || fail "FILES does not describe $name"
done
section_text "EXIT STATUS" | grep -qE '^ +0 ' || fail "EXIT STATUS has no 0"
section_text "EXIT STATUS" | grep -qE '^ +1 ' || fail "EXIT STATUS has no 1"

# --- every message: taken from the program's own message table, so a message
# added to the program without a word in the manual fails here.
mapfile -t messages < <(grep -o 'case Failure::[A-Za-z]*: return "[^"]*"' \
                          "$source_dir/dos/src/failure.cpp" | sed 's/.*return "\(.*\)"/\1/')
[ "${#messages[@]}" -ge 17 ] ||
  fail "found ${#messages[@]} messages in dos/src/failure.cpp; its table changed shape"
for text in '*Break*' 'Config Invalid, Exiting..'; do
  grep -rqF "\"$text\"" "$source_dir/dos/src" "$source_dir/roster/src" || fail "the program no longer says \"$text\""
  messages+=("$text")
done
diagnostics=$(section_text DIAGNOSTICS)
for message in "${messages[@]}"; do
  # Each message heads an entry of its own, as a line of its own.
  grep -qxF "       $message" <<<"$diagnostics" || fail "DIAGNOSTICS has no entry \"$message\""
  grep -qF "$message" "$readme" || fail "README.md does not list \"$message\""
done

if [ "$failures" -gt 0 ]; then echo "$failures failure(s)" >&2; exit 1; fi
echo "manual page OK (${#messages[@]} messages documented)"
