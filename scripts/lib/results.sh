# The one harness symptom a Windows test may be run again for. Sourced by
# scripts/wine-run (and by the script test of the second run, whose stand-in
# runner checks a program exactly as wine-run does).
#
# Under Wine a program whose connection to its wineserver breaks ends at once
# with status 0. A GoogleTest program told to write its results
# (--gtest_output=xml:FILE) that ends with status 0 without them therefore did
# not run to its end. Such a program fails, and leaves FILE with the ending
# .no-results instead of .xml beside it: the mark scripts/lib/test-run.sh runs
# it again for. Nothing else leaves the mark: a failed case, a crash (a
# nonzero status) or a time-out (the runner is stopped) fail for good.

# kr_results_path ARGUMENTS...: sets KR_RESULTS to the host path of the
# results file named by --gtest_output=xml:... (a Windows path on drive Z:,
# Wine's view of the host's root, or a host path), or to nothing.
kr_results_path() {
  KR_RESULTS=
  local arg
  for arg in "$@"; do
    case "$arg" in
      --gtest_output=xml:[Zz]:\\*)
        KR_RESULTS="${arg#--gtest_output=xml:?:}"
        KR_RESULTS="${KR_RESULTS//\\//}"
        ;;
      --gtest_output=xml:/*)
        KR_RESULTS="${arg#--gtest_output=xml:}"
        ;;
    esac
  done
  if [ -n "$KR_RESULTS" ]; then
    rm -f "$KR_RESULTS" "${KR_RESULTS%.xml}.no-results"
  fi
}

# kr_check_results STATUS PROGRAM: STATUS, or 1 (with the mark left and a
# line on standard error) when STATUS is 0 and no results were written.
kr_check_results() {
  if [ "$1" = 0 ] && [ -n "$KR_RESULTS" ] && [ ! -s "$KR_RESULTS" ]; then
    echo "wine-run: $2 ended with status 0 but wrote no results ($KR_RESULTS)" >&2
    printf '%s ended with status 0 but wrote no results\n' "$2" >"${KR_RESULTS%.xml}.no-results"
    return 1
  fi
  return "$1"
}
