# The songs the S3M scripts play (sourced by compare.sh and speed.sh).

song_packages=(gweled pachi-data penguin-command gl-117-data)

# Installs the Debian packages that carry the songs, when missing.
ensure_song_packages() {
  local missing=() p
  for p in "${song_packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  echo "installing ${missing[*]}" >&2
  local sudo=()
  ((EUID == 0)) || sudo=(sudo)
  "${sudo[@]}" apt-get install -y -q "${missing[@]}" >/dev/null ||
    echo "could not install ${missing[*]}; going on without them" >&2
}

# default_songs SHARED: one path a line.
default_songs() {
  local shared=$1
  ls "$shared"/testdata/s3m/openmpt/*.s3m "$shared"/testdata/s3m/quirks/*.s3m 2>/dev/null || true
  dpkg -L gweled 2>/dev/null | grep -i '\.s3m$' || true
  dpkg -L pachi-data 2>/dev/null | grep -iE '/(menu|stage3)\.s3m$' || true
  dpkg -L penguin-command 2>/dev/null | grep -i '/datajack\.s3m$' || true
  dpkg -L gl-117-data 2>/dev/null | grep -iE '/(stars|softtec)\.s3m$' || true
}
