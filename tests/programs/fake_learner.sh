#!/bin/sh
# Stands in for the external learner programs and `ranger` (linked under
# their names). It appends its name and arguments to $FAKE_LEARNER_LOG, one
# argument per line and a line "--end--", and leaves result files as
# $FAKE_LEARNER_MODE says:
#   ok      class 0 for every test instance (`ranger`: class 1, and every one
#           of $FAKE_TREES trees votes for it), probabilities $FAKE_PROBS
#   exit1   exits with status 1 before writing anything
#   killed  kills itself with signal 9
#   short   one class fewer than test instances
#   range   class 7 for every test instance
#   noprobs no probabilities file
#   badtag  (`ranger`) a vote file whose first tree is numbered 5
#   wait    writes its process number to $FAKE_LEARNER_PID and sleeps 60 s
# With $FAKE_LEARNER_WHERE set, it also appends the folder it was started
# from to that file.
name=$(basename "$0")
[ -n "${FAKE_LEARNER_WHERE:-}" ] && dirname "$0" >> "$FAKE_LEARNER_WHERE"
{ echo "$name"; for a in "$@"; do printf '%s\n' "$a"; done; echo "--end--"; } >> "$FAKE_LEARNER_LOG"
mode=${FAKE_LEARNER_MODE:-ok}
[ "$mode" = exit1 ] && exit 1
[ "$mode" = killed ] && kill -9 $$
if [ "$mode" = wait ]; then
  echo $$ > "$FAKE_LEARNER_PID.part" && mv "$FAKE_LEARNER_PID.part" "$FAKE_LEARNER_PID"
  exec sleep 60
fi

if [ "$name" = ranger ]; then
  file="" prefix="" predict="" predall=""
  while [ $# -gt 0 ]; do
    case "$1" in
      --file) file=$2; shift ;;
      --outprefix) prefix=$2; shift ;;
      --predict) predict=$2; shift ;;
      --predall) predall=1 ;;
    esac
    shift
  done
  if [ -z "$predict" ]; then
    echo forest > "$prefix.forest"
    exit 0
  fi
  m=$(($(wc -l < "$file") - 1))
  class=1
  [ "$mode" = range ] && class=7
  [ "$mode" = short ] && m=$((m - 1))
  {
    echo "Predictions:"
    if [ -n "$predall" ]; then
      t=0
      [ "$mode" = badtag ] && t=5
      for _ in $(seq "${FAKE_TREES:-3}"); do
        echo "Tree $t:"
        for _ in $(seq "$m"); do echo "$class"; done
        echo
        t=$((t + 1))
      done
    else
      for _ in $(seq "$m"); do echo "$class"; done
    fi
  } > "$prefix.prediction"
  echo log > "$prefix.log"
  echo confusion > "$prefix.confusion"
  exit 0
fi

test=""
for a in "$@"; do
  case "$a" in *.test) test=$a ;; esac
done
m=$(wc -l < "$test")
class=0
[ "$mode" = range ] && class=7
[ "$mode" = short ] && m=$((m - 1))
for _ in $(seq "$m"); do echo "$class"; done > "$test.preds"
if [ "$mode" != noprobs ]; then
  for _ in $(seq "$m"); do echo "${FAKE_PROBS:-0.7 0.2 0.1}"; done > "$test.probs"
fi
case "$name" in
  sylvaran.py) echo "Average number of nodes: 3.5" > "$test.nodes" ;;
  pindlemark.py)
    echo "Number of nodes: 5" > "$test.nodes"
    [ "$1" = -p ] && printf 'x1 <= 0.5\n  class 0\n' > "$test.tree" ;;
esac
exit 0
