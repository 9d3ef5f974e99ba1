#!/usr/bin/env bash
# deps.sh [--log FILE]: installs the Debian packages that building, running and testing Brimlow
# need; only the missing ones. Needs root or sudo.
#
# Without --log, apt's output goes to standard output. With it (scripts/run.sh), apt's output
# goes to FILE and one line of progress is shown instead (rewritten in place on a terminal,
# otherwise a line at each quarter of the installation); FILE is named only when the
# installation fails.
set -euo pipefail
log=""
if [ "${1:-}" = "--log" ]; then
  log=$2
  shift 2
fi
packages=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libfreetype-dev freeglut3-dev libglew-dev libglu1-mesa-dev libgl1-mesa-dri libx11-dev libxtst-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fonts-pc fonts-pc-extra
  xvfb xauth xdotool xclip x11-apps x11-xserver-utils imagemagick util-linux
  ripgrep ncdu gdu
  libvterm-dev kitty tmux xterm openssh-server openssh-client faketime
  dpkg-dev file lintian devscripts desktop-file-utils groff-base man-db libglib2.0-bin libpng-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
apt_install() {  # apt_install [APT-GET OPTIONS...]: the missing packages
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "$@" \
    "${missing[@]}"
}

if [ -z "$log" ]; then
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    apt_install
  fi
  exit 0
fi

what="Installing ${#missing[@]} Debian packages"
[ ${#missing[@]} -eq 1 ] && what="Installing 1 Debian package"
if [ ${#missing[@]} -eq 0 ]; then
  echo "Debian packages: all installed"
  exit 0
fi

# Reads apt's status lines ("dlstatus:...:PERCENT:..." while it downloads, "pmstatus:...:
# PERCENT:..." while dpkg unpacks and sets up) and keeps one line of progress.
progress() {
  local kind percent phase quarter=0
  [ -t 1 ] && printf '%s' "$what" || echo "$what"
  while IFS=: read -r kind _ percent _; do
    case $kind in
      dlstatus) phase=downloading ;;
      pmstatus) phase=installing ;;
      *) continue ;;
    esac
    percent=${percent%%.*}
    if [ -t 1 ]; then
      printf '\r%s: %s, %d%%\033[K' "$what" "$phase" "$percent"
    elif [ "$phase" = installing ] && [ $((percent * 4 / 100)) -gt "$quarter" ]; then
      quarter=$((percent * 4 / 100))
      printf '%s: %d%%\n' "$what" "$percent"
    fi
  done
  [ -t 1 ] && printf '\r%s\033[K' "$what"
  return 0
}

echo "Installing: ${missing[*]}" >"$log"
# apt's output into the log; its status lines (descriptor 3) to the progress line.
if ! { apt_install -o APT::Status-Fd=3 3>&1 >>"$log" 2>&1; } | progress; then
  echo
  echo "Installing the Debian packages failed. The last lines of its log:"
  tail -n 25 "$log"
  echo "The full log: $log"
  exit 1
fi
if [ -t 1 ]; then
  echo ": done"
else
  echo "$what: done"
fi
