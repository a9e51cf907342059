#!/bin/sh
# Makes the file managers of the user who runs it (GNOME's and Xfce's) make
# their thumbnails with orvane-view, upright, for every type its entry
# lists: the entry copied into the user's own thumbnailers folder, which
# both read before /usr/share's; for Xfce, the entries raised above
# tumbler's own plugins in the user's tumbler.rc; and the old thumbnails
# removed, since a file manager never makes a thumbnail it already has.
#   use-orvane-view.sh [ENTRY]   (default /usr/share/thumbnailers/orvane-view.thumbnailer)
set -eu
entry=${1:-/usr/share/thumbnailers/orvane-view.thumbnailer}
data=${XDG_DATA_HOME:-$HOME/.local/share}
config=${XDG_CONFIG_HOME:-$HOME/.config}
cache=${XDG_CACHE_HOME:-$HOME/.cache}

if [ ! -f "$entry" ]; then
  echo "use-orvane-view.sh: no $entry: install the orvane-view package first" >&2
  exit 1
fi
mkdir -p "$data/thumbnailers"
cp -- "$entry" "$data/thumbnailers/orvane-view.thumbnailer"
echo "entry: $data/thumbnailers/orvane-view.thumbnailer"

# tumbler's JPEG, ffmpeg and GStreamer plugins (priorities 3, 2 and 1)
# outrank every entry (0) unless its group says otherwise. A group the user
# has written already is theirs: it is left as it is.
rc=$config/tumbler/tumbler.rc
if [ -f "$rc" ] && grep -qx '\[DesktopThumbnailer\]' "$rc"; then
  echo "tumbler: $rc has a [DesktopThumbnailer] group already; left as it is"
else
  mkdir -p "$config/tumbler"
  if [ -s "$rc" ]; then
    printf '\n' >>"$rc"
  fi
  printf '[DesktopThumbnailer]\nPriority=4\n' >>"$rc"
  echo "tumbler: entries raised in $rc"
fi

# Thumbnails made before are kept by the file managers, wrong ones too.
for size in normal large x-large xx-large fail; do
  rm -rf -- "${cache:?}/thumbnails/$size"
done
echo "old thumbnails removed from $cache/thumbnails"
# A running tumblerd reads tumbler.rc only when it starts; it is left to
# the user to stop, since it may be busy with another program's thumbnails.
if pgrep -u "$(id -u)" -x tumblerd >/dev/null 2>&1; then
  echo "tumbler: running; it reads the change once restarted: pkill tumblerd, or log in again"
fi
