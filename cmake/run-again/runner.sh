#!/usr/bin/env bash
# runner.sh PROGRAM ARGUMENTS...: runs the program and checks its end as
# scripts/wine-run does under Wine (scripts/lib/results.sh), without Wine.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source=../../scripts/lib/results.sh
. "$here/../../scripts/lib/results.sh"
kr_results_path "$@"
"$@"
kr_check_results $? "$1"
