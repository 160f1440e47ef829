#!/usr/bin/env bash
# Library boundaries of src/, checked on the source text because every library
# exports all of src/ as its include path: an upward include of a header-only
# type would compile and link.
#
#   check_boundaries.sh ROOT --core MODULE... --front-ends MODULE...
#
# The module order comes from src/CMakeLists.txt (tests/CMakeLists.txt passes
# it), so it is written in one place. Fails when
# - a folder of src/ is in neither list;
# - a core folder includes a header of a core folder after it, or of a front end;
# - a front end includes a header of another front end;
# - a third-party header is included outside the one folder that wraps it;
# - a Win32 header is included outside the native window and the platform files.
set -u
root=${1:?usage: check_boundaries.sh ROOT --core MODULE... --front-ends MODULE...}
shift

# rank[folder]: core folders count up in order; every front end shares the rank
# after the last core folder, so none may include another.
declare -A rank=()
list=
next=0
for argument in "$@"; do
  case "$argument" in
    --core) list=core ;;
    --front-ends)
      list=front
      front_rank=$next
      ;;
    *)
      if [ "$list" = core ]; then
        rank[$argument]=$next
        next=$((next + 1))
      elif [ "$list" = front ]; then
        rank[$argument]=$front_rank
      else
        echo "check_boundaries.sh: $argument comes before --core or --front-ends" >&2
        exit 2
      fi
      ;;
  esac
done
if [ ${#rank[@]} -eq 0 ]; then
  echo "check_boundaries.sh: no module order given (--core ... --front-ends ...)" >&2
  exit 2
fi

status=0

for dir in "$root"/src/*/; do
  folder=$(basename "$dir")
  if [ -z "${rank[$folder]+set}" ]; then
    echo "src/$folder is in no place of the module order (CORVANEL_CORE_MODULES or" \
         "CORVANEL_FRONT_ENDS in src/CMakeLists.txt)"
    status=1
  fi
done

# Every #include "module/..." or <module/...> in src/, as file:line:path.
includes=$(grep -rnoE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"][^>"]+' "$root/src" \
             --include='*.h' --include='*.cpp' --include='*.h.in' |
           sed -E 's/:[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]/:/')
while IFS=: read -r file line path; do
  [ -n "$file" ] || continue
  relative=${file#"$root"/src/}
  folder=${relative%%/*}
  [ -n "${rank[$folder]+set}" ] || continue
  # "../app/X.h" written from a folder of src/ names app as well.
  while [[ "$path" == ./* || "$path" == ../* ]]; do path=${path#*/}; done
  [[ "$path" == */* ]] || continue
  used=${path%%/*}
  [ -n "${rank[$used]+set}" ] || continue
  [ "$used" = "$folder" ] && continue
  if [ "${rank[$used]}" -ge "${rank[$folder]}" ]; then
    echo "src/$relative:$line: includes $path, but $used does not come before $folder" \
         "in the module order"
    status=1
  fi
done <<< "$includes"

check() {  # pattern allowed-folder
  local hits
  hits=$(grep -rnE "#\s*include\s*[<\"]($1)" "$root/src" --include='*.h' --include='*.cpp' \
         | grep -v "^$root/src/$2/" || true)
  if [ -n "$hits" ]; then
    echo "included outside src/$2:"; echo "$hits"; status=1
  fi
}
check 'curl/' web
check 'pcre2' regex
check 'Q[A-Za-z]+|Qt[A-Za-z]*/' gui
check 'qt6keychain/' gui
check 'nlohmann/' json
check 'CLI/' cli
check 'toml\+\+/' cli
check 'libsecret/' cli
check 'openssl/' loopback
check 'sqlite3' history
# The Win32 API: the native window, and the platform files (NAME_win32.cpp)
# behind the core's seams.
hits=$(grep -rnE '#\s*include\s*[<"](windows|winsock2|ws2tcpip|shellapi|shlobj|commctrl|winhttp)\.h' \
       "$root/src" --include='*.h' --include='*.cpp' | grep -v "^$root/src/win32/" \
       | grep -v '_win32\.cpp:' || true)
if [ -n "$hits" ]; then
  echo "Win32 headers outside src/win32 and the *_win32.cpp platform files:"; echo "$hits"; status=1
fi
exit $status
