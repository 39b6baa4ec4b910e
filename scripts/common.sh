# Shared by scripts/run and scripts/test: where the builds go and how they are configured.
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${VELQUOR_JOBS:-$(nproc)}
export CCACHE_DIR=${CCACHE_DIR:-$top/.ccache}
export CCACHE_BASEDIR=$top
configure() {  # configure BUILD_DIR BUILD_TYPE [cmake options...]
  local dir=$1 type=$2; shift 2
  /usr/bin/cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@" > /dev/null
}
