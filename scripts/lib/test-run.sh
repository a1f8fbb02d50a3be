# Running one build tree's tests with ctest. Sourced by scripts/test (and by
# the script test of the second run, cmake/TestRunAgain.cmake).
#
# kt_run_ctest DIR CTEST-ARGUMENTS...
#   Runs ctest with the arguments (which name the tree: --preset P or
#   --test-dir DIR) and writes its record to DIR/ctest-junit.xml. A program
#   that left the mark of the one harness symptom (under Wine: it ended with
#   status 0 and wrote no results; scripts/lib/results.sh) runs again, by
#   itself, up to twice; nothing else runs again: a failed case, a crash or a
#   time-out stays failed. Every program run again is named on a line
#   "NAME<TAB>ended without its results" of DIR/ctest-run-again.txt, once for
#   each second run, and the record of the round R goes to
#   DIR/ctest-junit-again-R.xml: ctest-junit.xml keeps the first run's.
#   scripts/test-report.py reads all of them.
kt_run_ctest() {
  local dir="$1" round mark name names pattern
  shift
  mkdir -p "$dir/test-results"
  rm -f "$dir"/test-results/*.no-results "$dir/ctest-run-again.txt" \
    "$dir"/ctest-junit-again-*.xml
  ctest "$@" --output-junit "$dir/ctest-junit.xml"
  for round in 2 3; do
    names=()
    for mark in "$dir"/test-results/*.no-results; do
      [ -e "$mark" ] || continue
      name="${mark##*/}"
      name="${name%.no-results}"
      names+=("$name")
      rm -f "$mark"
      printf '%s\tended without its results\n' "$name" >>"$dir/ctest-run-again.txt"
    done
    [ ${#names[@]} = 0 ] && return 0
    echo "== run again (ended with status 0 but wrote no results): ${names[*]}"
    pattern="$(IFS='|'; printf '%s' "${names[*]}")"
    ctest "$@" -R "^($pattern)\$" --output-junit "$dir/ctest-junit-again-$round.xml"
  done
  return 0
}
