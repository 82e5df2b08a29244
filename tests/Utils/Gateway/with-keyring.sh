#!/bin/sh
# Runs a test program inside a D-Bus session of its own with an unlocked gnome-keyring (the desktop
# secret store), in throw-away home folders. The keyring daemon ends with the session.
set -eu
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
dbus-run-session -- sh -c '
  eval "$(printf lexiwand | gnome-keyring-daemon --daemonize --login | sed "s/^/export /")"
  eval "$(gnome-keyring-daemon --start --components=secrets | sed "s/^/export /")"
  "$@"' sh "$@"
