#!/usr/bin/env bash
# score.dat is the player's file: the game reads it and saves over it only in ways that
# keep what the player made of it. Each case runs the real game for a few frames (a normal
# exit, which saves) and checks the file, the folder and the one line on stderr.
source "$(dirname "$0")/lib.sh"

printf '0\n' > "$WORK/input.txt"
chmod 755 "$WORK"
chmod 644 "$WORK/input.txt"

# The player is an ordinary user: as root, file modes would stop nothing.
set_ordinary_player

# fresh_game: a new game folder with no score.dat.
fresh_game() {
  rm -rf "$WORK/game"
  copy_game "$BUILD_DIR/game" "$WORK/game"
}

# play [PREFIX...]: runs the game as the player for a few frames; prints its exit code.
# Everything in the game folder is the player's, unless KEEP_OWNERS is set. Its line goes
# through a pipe, which no file-size limit applies to. The timeout only guards against a
# hang (a few frames take seconds even under a sanitizer); a game that ignores SIGTERM is
# killed.
play() {
  [ "$(id -u)" = 0 ] && [ -z "${KEEP_OWNERS:-}" ] && chown -hR nobody:nogroup "$WORK/game"
  (cd "$WORK/game" && timeout -k 10 180 "$@" "${as_player[@]}" env MURUKUNO_HEADLESS=1 MURUKUNO_INPUT="$WORK/input.txt" \
    MURUKUNO_EXIT_FRAME=3 MURUKUNO_TIME=1000000 ./murukuno 2>&1 >/dev/null | cat >"$WORK/stderr.txt"
    echo "${PIPESTATUS[0]}")
}

# One line on stderr that matches the pattern, and nothing else.
one_line() {
  local lines
  lines=$(wc -l <"$WORK/stderr.txt")
  [ "$lines" = 1 ] && grep -q "$1" "$WORK/stderr.txt" || { cat "$WORK/stderr.txt" >&2; fail "$2: wanted one line about '$1'"; }
}

# Only these names in the game folder besides the game's own.
folder_holds() {
  local found
  found=$(cd "$WORK/game" && ls -A | { grep -v -x -e cnf -e dat -e imagedat -e murukuno || true; } | sort | tr '\n' ' ')
  [ "$found" = "$1" ] || fail "$2: the folder holds '$found', wanted '$1'"
}

score_bytes() { head -c 40 /dev/urandom >"$1"; }

# A file the player cannot read is left alone, not wiped with zeros.
fresh_game
score_bytes "$WORK/game/score.dat"
cp "$WORK/game/score.dat" "$WORK/original"
chmod 000 "$WORK/game/score.dat"
code=$(play)
[ "$code" = 1 ] || fail "unreadable score.dat: exit code $code"
one_line "score.dat" "unreadable score.dat"
cmp -s "$WORK/original" "$WORK/game/score.dat" || fail "an unreadable score.dat was replaced"
[ "$(stat -c %a "$WORK/game/score.dat")" = 0 ] || fail "an unreadable score.dat changed its mode"
folder_holds "score.dat " "unreadable score.dat"

# A read-only file stays as it is, and the player is told the score was not saved.
fresh_game
score_bytes "$WORK/game/score.dat"
cp "$WORK/game/score.dat" "$WORK/original"
chmod 444 "$WORK/game/score.dat"
inode=$(stat -c %i "$WORK/game/score.dat")
code=$(play)
[ "$code" = 1 ] || fail "read-only score.dat: exit code $code"
one_line "not saved" "read-only score.dat"
cmp -s "$WORK/original" "$WORK/game/score.dat" || fail "a read-only score.dat was rewritten"
[ "$(stat -c %i "$WORK/game/score.dat")" = "$inode" ] || fail "a read-only score.dat was replaced"
folder_holds "score.dat " "read-only score.dat"

# A symlink stays a link, and the save lands in its target's folder. A 40-byte target is
# saved back as the 32 bytes of the score.
fresh_game
mkdir "$WORK/game/saves"
score_bytes "$WORK/game/saves/real.dat"
ln -s saves/real.dat "$WORK/game/score.dat"
head -c 32 "$WORK/game/saves/real.dat" >"$WORK/expected"
code=$(play)
[ "$code" = 0 ] || fail "symlinked score.dat: exit code $code"
[ -L "$WORK/game/score.dat" ] || fail "the score.dat link became a plain file"
cmp -s "$WORK/expected" "$WORK/game/saves/real.dat" || fail "the link's target was not saved"
[ "$(ls -A "$WORK/game/saves")" = real.dat ] || fail "the target's folder holds $(ls -A "$WORK/game/saves")"
[ ! -s "$WORK/stderr.txt" ] || { cat "$WORK/stderr.txt" >&2; fail "symlinked score.dat: the game complained"; }
rm -rf "$WORK/game/saves"

# Hard links keep sharing one file.
fresh_game
score_bytes "$WORK/game/score.dat"
ln "$WORK/game/score.dat" "$WORK/game/backup.dat"
head -c 32 "$WORK/game/score.dat" >"$WORK/expected"
code=$(play)
[ "$code" = 0 ] || fail "hard-linked score.dat: exit code $code"
[ "$(stat -c %i "$WORK/game/score.dat")" = "$(stat -c %i "$WORK/game/backup.dat")" ] || fail "the hard link was broken"
cmp -s "$WORK/expected" "$WORK/game/backup.dat" || fail "the hard link's file was not saved"
folder_holds "backup.dat score.dat " "hard-linked score.dat"

# A folder the player may not write to, holding a score.dat they may: the score is saved
# into the file itself, as a plain write would, and nothing else appears.
fresh_game
score_bytes "$WORK/game/score.dat"
head -c 32 "$WORK/game/score.dat" >"$WORK/expected"
chmod 555 "$WORK/game"
code=$(play)
chmod 755 "$WORK/game"
[ "$code" = 0 ] || fail "score.dat in a read-only folder: exit code $code"
[ ! -s "$WORK/stderr.txt" ] || { cat "$WORK/stderr.txt" >&2; fail "score.dat in a read-only folder: the game complained"; }
cmp -s "$WORK/expected" "$WORK/game/score.dat" || fail "score.dat in a read-only folder was not saved"
folder_holds "score.dat " "score.dat in a read-only folder"

# A shared folder with the sticky bit, as /tmp is, holding a score.dat that another user
# owns and lets the player write: no rename may replace it, so the score goes into the
# file itself, which keeps its owner. It takes two users, so only root can set it up.
if [ "$(id -u)" = 0 ]; then
  fresh_game
  score_bytes "$WORK/game/score.dat"
  head -c 32 "$WORK/game/score.dat" >"$WORK/expected"
  chown -hR nobody:nogroup "$WORK/game"
  chown root:root "$WORK/game" "$WORK/game/score.dat"
  chmod 1777 "$WORK/game"
  chmod 666 "$WORK/game/score.dat"
  code=$(KEEP_OWNERS=1 play)
  chmod 755 "$WORK/game"
  [ "$code" = 0 ] || fail "another user's score.dat in a sticky folder: exit code $code"
  [ ! -s "$WORK/stderr.txt" ] || { cat "$WORK/stderr.txt" >&2; fail "another user's score.dat in a sticky folder: the game complained"; }
  cmp -s "$WORK/expected" "$WORK/game/score.dat" || fail "another user's score.dat in a sticky folder was not saved"
  [ "$(stat -c %u "$WORK/game/score.dat")" = 0 ] || fail "another user's score.dat changed its owner"
  folder_holds "score.dat " "another user's score.dat in a sticky folder"
else
  echo "skipped another user's score.dat: it takes root to set up two users"
fi

# A folder the player may not write to, and no score.dat: one line that names the file.
fresh_game
chmod 555 "$WORK/game"
code=$(play)
chmod 755 "$WORK/game"
[ "$code" = 1 ] || fail "read-only folder: exit code $code"
one_line "not saved to $WORK/game/score.dat: Permission denied" "read-only folder"
folder_holds "" "read-only folder"

# Under a file-size limit below 32 bytes the save fails without killing the game: the old
# file and no temporary file are left.
fresh_game
score_bytes "$WORK/game/score.dat"
cp "$WORK/game/score.dat" "$WORK/original"
code=$(play prlimit --fsize=16)
[ "$code" = 1 ] || fail "file-size limit: exit code $code"
one_line "not saved" "file-size limit"
cmp -s "$WORK/original" "$WORK/game/score.dat" || fail "file-size limit: score.dat changed"
folder_holds "score.dat " "file-size limit"

# What an interrupted save left at the temporary name goes at the next run, in the folder
# the score is saved in; the player's own files whose names come close stay, there and in
# the game's folder, whatever their size. Once with score.dat in the game's folder, once a
# link into another folder (a home folder, say).
near_names=(.murukuno-config .murukuno-backup .murukuno-AbC123 .murukuno- .murukuno-abcdefg
  .score.dat.murukuno-save-backup .score.dat.murukuno-save-12345 .score.dat.murukuno-savE
  .score.dat.murukuno-save~ score.dat.murukuno-save .SCORE.DAT.murukuno-save)
# plant_near_names FOLDER: the player's files, each with contents of its own, and a file at
# the exact temporary name that is larger than any save.
plant_near_names() {
  for name in "${near_names[@]}"; do printf 'notes in %s\n' "$name" >"$1/$name"; done
  head -c 33 /dev/zero >"$1/.score.dat.murukuno-save"
}
# near_names_kept FOLDER LABEL
near_names_kept() {
  for name in "${near_names[@]}"; do
    [ "$(cat "$1/$name" 2>/dev/null)" = "notes in $name" ] || fail "$2: the player's $1/$name was removed or changed"
  done
  [ "$(stat -c %s "$1/.score.dat.murukuno-save" 2>/dev/null)" = 33 ] || fail "$2: the 33-byte file at the temporary name was removed"
}
for where in game linked; do
  fresh_game
  rm -rf "$WORK/home"
  mkdir "$WORK/home"
  folder="$WORK/game"
  if [ "$where" = linked ]; then
    folder="$WORK/home"
    ln -s "$WORK/home/score.dat" "$WORK/game/score.dat"
    plant_near_names "$WORK/game"
  fi
  score_bytes "$folder/score.dat"
  head -c 32 "$folder/score.dat" >"$WORK/expected"
  plant_near_names "$folder"
  [ "$(id -u)" = 0 ] && chown -hR nobody:nogroup "$WORK/home"
  code=$(play)
  [ "$code" = 0 ] || { cat "$WORK/stderr.txt" >&2; fail "near names ($where): exit code $code"; }
  cmp -s "$WORK/expected" "$folder/score.dat" || fail "near names ($where): score.dat not saved"
  near_names_kept "$folder" "near names ($where)"
  [ "$where" = game ] || near_names_kept "$WORK/game" "near names ($where)"
done

# A leftover of an interrupted save at the temporary name is cleared.
fresh_game
score_bytes "$WORK/game/score.dat"
head -c 7 /dev/urandom >"$WORK/game/.score.dat.murukuno-save"
code=$(play)
[ "$code" = 0 ] || fail "a leftover temporary file: exit code $code"
folder_holds "score.dat " "a leftover temporary file"

# A named pipe is not read, neither blocks the start, and is not replaced.
fresh_game
mkfifo "$WORK/game/score.dat"
code=$(play)
[ "$code" = 1 ] || fail "score.dat as a named pipe: exit code $code"
[ -p "$WORK/game/score.dat" ] || fail "the named pipe was replaced"
one_line "score.dat" "score.dat as a named pipe"
echo "ok"
