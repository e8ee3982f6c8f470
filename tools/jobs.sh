# Sourced by the build scripts: sets jobs from JOBS, one per processor when
# unset, and ends the script with exit status 2 when JOBS is not a whole
# number of at least 1 (CMake would answer with its usage text).
jobs=${JOBS:-$(nproc)}
if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "$(basename "$0"): JOBS=\"$JOBS\" is not a number of parallel build jobs;" \
       "give a whole number of 1 or more, or leave JOBS unset for one per processor" >&2
  exit 2
fi
