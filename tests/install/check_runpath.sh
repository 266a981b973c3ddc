#!/usr/bin/env bash
# Fails when a program or library under the given files or folders has a run path entry that the
# loader reads relative to the working folder: an empty entry (a leading, trailing or doubled
# ":"), "." or any entry that starts neither with "/" nor with $ORIGIN.
#
#   check_runpath.sh <file or folder>...
set -euo pipefail
(($# > 0)) || { echo "usage: $0 <file or folder>..." >&2; exit 2; }
checked=0
bad=0
while IFS= read -r -d '' file; do
  [[ "$(head -c 4 "$file" 2>/dev/null | od -An -c | tr -d ' ')" == '177ELF' ]] || continue
  checked=$((checked + 1))
  # Lines such as: 0x1d (RUNPATH)  Library runpath: [$ORIGIN/../lib]
  while IFS= read -r line; do
    path="${line#*[}"
    path="${path%]}"
    IFS=':' read -r -a entries <<<"$path:"  # the ":" added keeps a trailing empty entry
    for entry in "${entries[@]}"; do
      case "$entry" in
        /* | '$ORIGIN' | '$ORIGIN/'* | '${ORIGIN}' | '${ORIGIN}/'*) ;;
        *) echo "FAIL: $file has the run path entry '$entry' (in '$path')" >&2; bad=1 ;;
      esac
    done
  done < <(readelf -d "$file" | grep -E '\((RUN)?PATH\)' || true)
done < <(find "$@" -type f -print0)
((checked > 0)) || { echo "FAIL: no program or library found in $*" >&2; exit 1; }
((bad == 0)) || exit 1
echo "run paths of $checked files hold no empty or relative entry"
