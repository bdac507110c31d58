#!/usr/bin/env bash
# Assembles an update package from a folder of files laid out as they go
# into the installation (Reports/Rep.dll goes to the folder Reports below
# the installation's root): the installer setup, its window module
# setup-qt.so, the update list setup.ini and every file, side by side.
# Each folder becomes a section of the list named after the folder, with
# FOLDER that folder and FILE01, FILE02, ... its files; files at the top go
# to the section Main, FOLDER=. (the root itself). A folder whose first name
# is %NAME% goes where the server's environment variable NAME points
# (%SystemRoot%/System32: FOLDER=%SystemRoot%/System32, section
# SystemRoot/System32).
#
# Beside the list goes the manifest setup.sums, which setup checks every
# file against before it changes anything, and which `sha256sum -c
# setup.sums` checks in the package folder:
#   # package NAME VERSION       the package, once, first
#   # size BYTES FILE            each file's size
#   SHA256  FILE                 each file's digest, as sha256sum writes it
#
#   make-update-package.sh [--no-window] [--installer-dir DIR]
#                          [--name NAME] [--version VERSION] FILES PACKAGE
#
#   FILES                the folder of files
#   PACKAGE              the package folder to write: new, or empty
#   --installer-dir DIR  where setup and setup-qt.so are taken from; by
#                        default build/setup of this checkout, built first
#                        when it is missing
#   --no-window          leaves the window module out: setup then talks on
#                        the terminal even where a display answers
#   --name NAME          the package's name in the manifest; by default the
#                        name of the folder FILES
#   --version VERSION    its version there; by default "unversioned"
#
# The files keep their mode, times, owner, group and extended attributes;
# what cannot be kept (an owner, when not run as root) is said per file on
# stderr, and the package is made all the same. The installer and its
# module are stripped copies.
#
# Everything is checked before anything is written: what setup would refuse
# (names too long, too many files or systems, a file that is another's
# backup name) and what cannot stand side by side in one package folder
# (two files of the same name, a file named like the installer's own).
set -euo pipefail
export LC_ALL=C.UTF-8
me=$(basename "$0")
fail() { echo "$me: $*" >&2; exit 1; }
warn() { echo "$me: $*" >&2; }
usage() {
  [ $# -eq 0 ] || echo "$me: $*" >&2
  echo "usage: $me [--no-window] [--installer-dir DIR] [--name NAME] [--version VERSION]" \
    "FILES PACKAGE" >&2
  exit 2
}

window=true
installer_dir=""
package_name=""
package_version=unversioned
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --no-window) window=false ;;
    --installer-dir) [ $# -ge 2 ] || usage "$1 needs a value"; installer_dir=$2; shift ;;
    --name) [ $# -ge 2 ] || usage "$1 needs a value"; package_name=$2; shift ;;
    --version) [ $# -ge 2 ] || usage "$1 needs a value"; package_version=$2; shift ;;
    -*) usage "unknown option $1" ;;
    *) args+=("$1") ;;
  esac
  shift
done
[ ${#args[@]} -eq 2 ] || usage "two folders are needed, FILES and PACKAGE"
files=${args[0]%/}
package=${args[1]}
[ -n "$package_name" ] || package_name=$(basename "$files")
# One word each: the manifest's comment line holds both, blank-separated.
for word in "$package_name" "$package_version"; do
  [[ "$word" =~ ^[A-Za-z0-9._+~-]+$ ]] \
    || fail "the package name and version may hold only letters, digits and ._+~- (not '$word')"
done

# The limits of setup's reader of the update list.
max_characters=126
max_files=101
max_sections=101
max_section_list=2047

[ -d "$files" ] || fail "$files is not a folder"
if [ -e "$package" ] || [ -L "$package" ]; then
  [ -d "$package" ] && [ -z "$(ls -A "$package")" ] || fail "$package exists and is not an empty folder"
fi

if [ -z "$installer_dir" ]; then
  installer_dir="$(cd "$(dirname "$0")/.." && pwd)/build/setup"
  if [ ! -x "$installer_dir/setup" ] || [ ! -f "$installer_dir/setup-qt.so" ]; then
    "$(dirname "$0")/build.sh" --target setup >&2
  fi
fi
[ -f "$installer_dir/setup" ] || fail "no installer in $installer_dir"
if $window && [ ! -f "$installer_dir/setup-qt.so" ]; then
  fail "no window module in $installer_dir (--no-window makes a package without it)"
fi

# A name setup can read back as written: valid UTF-8, no control
# characters, and no blank or quote at either end (the reader drops them).
check_name() {
  local what=$1 name=$2
  iconv -f UTF-8 -t UTF-8 <<<"$name" >/dev/null 2>&1 || fail "$what is not UTF-8 text"
  [[ "$name" != *[[:cntrl:]]* ]] || fail "$what has a control character"
  [[ "$name" != *\\* ]] || fail "$what has a backslash, which setup reads as a folder separator"
  [[ "$name" != [[:blank:]\"\']* && "$name" != *[[:blank:]\"\'] ]] \
    || fail "$what begins or ends with a blank or a quote"
  [ ${#name} -le $max_characters ] || fail "$what is longer than $max_characters characters"
}

declare -A folder_of   # file name -> its folder
declare -A files_in    # folder -> its file names, one a line
declare -A section_of  # section name in lower case -> folder
while IFS= read -r -d '' path; do
  relative=${path#"$files"/}
  [ -f "$path" ] && [ ! -L "$path" ] || fail "$relative is not a regular file"
  name=${relative##*/}
  folder=.
  if [[ "$relative" == */* ]]; then folder=${relative%/*}; fi
  check_name "the file name $relative" "$name"
  case "$name" in
    setup | setup.ini | setup-qt.so | setup.sums) fail "$relative has the name of the package's own $name" ;;
  esac
  [ -z "${folder_of[$name]+x}" ] \
    || fail "$relative and ${folder_of[$name]}/$name would be the same file of the package"
  folder_of[$name]=$folder
  files_in[$folder]+="$name"$'\n'
done < <(find "$files" -mindepth 1 ! -type d -print0)

[ ${#folder_of[@]} -gt 0 ] || fail "$files holds no files"
[ ${#folder_of[@]} -le $max_files ] || fail "more than $max_files files: setup installs no more"
[ ${#files_in[@]} -le $max_sections ] || fail "more than $max_sections folders: setup reads no more"

# The section a folder's files are listed in: the folder's own name, Main
# for the root, and for a %NAME%/... folder that name without its percent
# signs (a section name is only shown).
section_for() {
  local folder=$1
  if [ "$folder" = . ]; then
    echo Main
  elif [[ "$folder" == %* ]]; then
    local first=${folder%%/*}
    echo "${first//%/}${folder:${#first}}"
  else
    echo "$folder"
  fi
}

mapfile -t folders < <(printf '%s\n' "${!files_in[@]}" | sort)
section_list=1
for folder in "${folders[@]}"; do
  section=$(section_for "$folder")
  check_name "the folder $folder" "$folder"
  # setup reads a FOLDER that begins with % as %NAME% and the rest.
  if [[ "$folder" == %* ]]; then
    [[ "${folder%%/*}" =~ ^%[^%]+%$ ]] \
      || fail "the folder $folder begins with % but its first name is not %NAME%"
  fi
  [[ "$section" != *[][]* && "$section" != \;* && -n "$section" ]] \
    || fail "the folder $folder cannot name a section of the update list"
  key=${section,,}
  if [ -n "${section_of[$key]+x}" ]; then
    if [ "$(section_for "${section_of[$key]}")" = "$section" ]; then
      fail "the folders ${section_of[$key]} and $folder would both be the section $section"
    fi
    fail "the folders ${section_of[$key]} and $folder differ only in case: setup would read one"
  fi
  section_of[$key]=$folder
  section_list=$((section_list + ${#section} + 1))
  # The run deletes every OLD<name> backup in a folder once it has
  # succeeded: no file may be installed under such a name.
  while IFS= read -r name; do
    if [[ "$name" == OLD* && $'\n'"${files_in[$folder]}" == *$'\n'"${name#OLD}"$'\n'* ]]; then
      fail "$folder/$name is the backup name of $folder/${name#OLD}"
    fi
  done <<<"${files_in[$folder]%$'\n'}"
done
[ $section_list -le $max_section_list ] || fail "the folders' names are too long together"

# Written: the list, then the files, then the installer and its module.
mkdir -p "$package"
{
  printf '; The update list: one section per system, its target folder, and the\r\n'
  printf '; files to install there, taken from this folder.\r\n'
  for folder in "${folders[@]}"; do
    section=$(section_for "$folder")
    printf '[%s]\r\nFOLDER=%s\r\n' "$section" "$folder"
    number=0
    while IFS= read -r name; do
      number=$((number + 1))
      printf 'FILE%02d=%s\r\n' "$number" "$name"
    done < <(printf '%s' "${files_in[$folder]}" | sort)
    printf '\r\n'
  done
} >"$package/setup.ini"
# A file's owner and group: kept where the script may give them (root may;
# anyone may give a group of their own), otherwise said.
keep_owner() {
  local source=$1 copy=$2 relative=$3
  local wanted got
  wanted=$(stat -c %u:%g -- "$source")
  got=$(stat -c %u:%g -- "$copy")
  [ "$wanted" != "$got" ] || return 0
  if ! chown --reference="$source" -- "$copy" 2>/dev/null; then
    warn "$relative: owner and group $wanted not kept (the copy is $got; run as root to keep them)"
  fi
  # A change of owner clears the set-user-ID and set-group-ID bits.
  chmod --reference="$source" -- "$copy"
}

# Extended attributes (ACLs among them), where the file has any: the copy
# carries them, or the script says it does not.
keep_attributes() {
  local source=$1 copy=$2 relative=$3
  getfattr --absolute-names -d -m - -- "$source" 2>/dev/null | grep -q '^[^#]' || return 0
  local error
  if ! error=$(cp --attributes-only --preserve=xattr -- "$source" "$copy" 2>&1); then
    warn "$relative: extended attributes not kept: ${error##*: }"
  fi
}

for name in "${!folder_of[@]}"; do
  folder=${folder_of[$name]}
  source="$files/$folder/$name"
  relative=${source#"$files"/}
  relative=${relative#./}
  # New files take the package file's mode.
  cp --preserve=mode,timestamps -- "$source" "$package/$name"
  keep_owner "$source" "$package/$name" "$relative"
  keep_attributes "$source" "$package/$name" "$relative"
done
# The installer travels without its symbols: a tenth of its size or less.
# setup loads its module only when no one but its owner or root can write
# it.
install_stripped() {
  install -m 0755 "$1" "$2"
  strip --strip-unneeded "$2" || fail "$2 cannot be stripped"
}
install_stripped "$installer_dir/setup" "$package/setup"
if $window; then install_stripped "$installer_dir/setup-qt.so" "$package/setup-qt.so"; fi

# The manifest, last: of the package as written.
{
  printf '# package %s %s\n' "$package_name" "$package_version"
  mapfile -t names < <(printf '%s\n' "${!folder_of[@]}" | sort)
  for name in "${names[@]}"; do
    printf '# size %s %s\n' "$(stat -c %s -- "$package/$name")" "$name"
    (cd "$package" && sha256sum -- "$name")
  done
} >"$package/setup.sums"
echo "$package: ${#folder_of[@]} files in ${#folders[@]} sections"
