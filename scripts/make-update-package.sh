#!/usr/bin/env bash
# Assembles an update package from a folder of files laid out as they go
# into the installation (Reports/Rep.dll goes to the folder Reports below
# the installation's root): the installer setup, its window module
# setup-qt.so, the update list setup.ini and every file, side by side.
# Each folder becomes a section of the list named after the folder, with
# FOLDER that folder and FILE01, FILE02, ... its files; files at the top go
# to the section Main, FOLDER=. (the root itself).
#
#   make-update-package.sh [--no-window] [--installer-dir DIR] FILES PACKAGE
#
#   FILES                the folder of files
#   PACKAGE              the package folder to write: new, or empty
#   --installer-dir DIR  where setup and setup-qt.so are taken from; by
#                        default build/setup of this checkout, built first
#                        when it is missing
#   --no-window          leaves the window module out: setup then talks on
#                        the terminal even where a display answers
#
# Everything is checked before anything is written: what setup would refuse
# (names too long, too many files or systems, a file that is another's
# backup name) and what cannot stand side by side in one package folder
# (two files of the same name, a file named like the installer's own).
set -euo pipefail
export LC_ALL=C.UTF-8
me=$(basename "$0")
fail() { echo "$me: $*" >&2; exit 1; }
usage() {
  echo "usage: $me [--no-window] [--installer-dir DIR] FILES PACKAGE" >&2
  exit 2
}

window=true
installer_dir=""
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --no-window) window=false ;;
    --installer-dir) [ $# -ge 2 ] || usage; installer_dir=$2; shift ;;
    -*) usage ;;
    *) args+=("$1") ;;
  esac
  shift
done
[ ${#args[@]} -eq 2 ] || usage
files=${args[0]%/}
package=${args[1]}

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
    setup | setup.ini | setup-qt.so) fail "$relative has the name of the package's own $name" ;;
  esac
  [ -z "${folder_of[$name]+x}" ] \
    || fail "$relative and ${folder_of[$name]}/$name would be the same file of the package"
  folder_of[$name]=$folder
  files_in[$folder]+="$name"$'\n'
done < <(find "$files" -mindepth 1 ! -type d -print0)

[ ${#folder_of[@]} -gt 0 ] || fail "$files holds no files"
[ ${#folder_of[@]} -le $max_files ] || fail "more than $max_files files: setup installs no more"
[ ${#files_in[@]} -le $max_sections ] || fail "more than $max_sections folders: setup reads no more"

mapfile -t folders < <(printf '%s\n' "${!files_in[@]}" | sort)
section_list=1
for folder in "${folders[@]}"; do
  section=$folder
  if [ "$folder" = . ]; then section=Main; fi
  check_name "the folder $folder" "$folder"
  [[ "$section" != *[][]* && "$section" != \;* && "$section" != %* ]] \
    || fail "the folder $folder cannot name a section of the update list"
  key=${section,,}
  [ -z "${section_of[$key]+x}" ] \
    || fail "the folders ${section_of[$key]} and $folder differ only in case: setup would read one"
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
    section=$folder
    if [ "$folder" = . ]; then section=Main; fi
    printf '[%s]\r\nFOLDER=%s\r\n' "$section" "$folder"
    number=0
    while IFS= read -r name; do
      number=$((number + 1))
      printf 'FILE%02d=%s\r\n' "$number" "$name"
    done < <(printf '%s' "${files_in[$folder]}" | sort)
    printf '\r\n'
  done
} >"$package/setup.ini"
for name in "${!folder_of[@]}"; do
  folder=${folder_of[$name]}
  source="$files/$folder/$name"
  # New files take the package file's mode.
  cp --preserve=mode,timestamps -- "$source" "$package/$name"
done
install -m 0755 "$installer_dir/setup" "$package/setup"
# setup loads its module only when no one but its owner or root can write it.
if $window; then install -m 0755 "$installer_dir/setup-qt.so" "$package/setup-qt.so"; fi
echo "$package: ${#folder_of[@]} files in ${#folders[@]} sections"
