#!/usr/bin/env bash
# program.sh MODE STATE --gtest_output=xml:FILE
# A stand-in for a GoogleTest program whose first run goes wrong one way
# (MODE) and whose later runs pass. STATE counts its runs.
#   pass             every run passes
#   fail-once        the first run has a failed case (status 1, results written)
#   no-results-once  the first run ends with status 0 and writes nothing
#   crash-once       the first run ends with a crash's status and writes nothing
#   hang-once        the first run hangs (past its time-out)
mode="$1" state="$2" xml="${3#--gtest_output=xml:}"
runs=$(( $(cat "$state" 2>/dev/null || echo 0) + 1 ))
echo "$runs" >"$state"
name="$(basename "$xml" .xml)"
write() { # write PASSED FAILED
  {
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo "<testsuites tests=\"$(($1 + $2))\" failures=\"$2\" name=\"AllTests\">"
    echo "<testsuite name=\"Stand\" tests=\"$(($1 + $2))\" failures=\"$2\">"
    local i
    for ((i = 0; i < $1; i++)); do
      echo "<testcase name=\"Case$i\" status=\"run\" result=\"completed\" classname=\"Stand\"/>"
    done
    for ((i = 0; i < $2; i++)); do
      echo "<testcase name=\"Fails$i\" status=\"run\" result=\"completed\" classname=\"Stand\"><failure message=\"x\"/></testcase>"
    done
    echo '</testsuite></testsuites>'
  } >"$xml"
}
if [ "$runs" -gt 1 ] || [ "$mode" = pass ]; then
  write 2 0
  exit 0
fi
case "$mode" in
  fail-once) write 1 1; exit 1 ;;
  no-results-once) exit 0 ;;
  crash-once) exit 134 ;;
  hang-once) exec sleep 60 ;;
esac
echo "program.sh: unknown mode $mode ($name)" >&2
exit 2
