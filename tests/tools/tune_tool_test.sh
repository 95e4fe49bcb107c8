#!/bin/bash
# tarkabab-tune from the command line: unusable input says which file and
# why with status 2; usable takes give a network folder that
# tarkabab-recognise --nets runs. Needs sox and espeak-ng.
set -u
tune=$1
recognise=$2
resources=$3  # resources/networks: the images built into the tools
. "$(dirname "$0")/../common/checks.sh"
# runs the tool; its status in $rc, stderr in $err
run() { err=$("$tune" "$@" 2>&1 >/dev/null); rc=$?; }

cd "$dir"
for w in piros kék igen; do
    for take in 1 2; do
        espeak-ng -v hu -s $((130 + 20 * take)) -w raw.wav "$w" || { echo "FAIL espeak-ng could not say a word"; exit 1; }
        sox -V1 raw.wav -r 20000 -b 16 "$w$take.wav" pad 0.6 0.8
    done
done
sox -V1 -n -r 20000 -b 16 -c 1 silence.wav synth 2 sine 440 gain -200
printf 'piros1.wav\t1\npiros2.wav\t1\nkék1.wav\t8\nkék2.wav\t8\nigen1.wav\t17\nigen2.wav\t17\n' > takes.tsv

run
check "no arguments: status 2" test "$rc" -eq 2
run takes.tsv
check "no --out: status 2" test "$rc" -eq 2
run --out nets --snr 80 takes.tsv
check "--snr 80 refused: status 2 ($err)" test "$rc" -eq 2
printf 'piros1.wav\t21\n' > badclass.tsv
run --out nets badclass.tsv
check "class 21 refused with the line named ($err)" bash -c "[ $rc -eq 2 ] && grep -q 'badclass.tsv:1' <<< '$err'"
printf 'nothere.wav\t1\n' > missing.tsv
run --out nets missing.tsv
check "a missing file is named ($err)" bash -c "[ $rc -eq 2 ] && grep -q 'nothere.wav' <<< '$err'"
cp takes.tsv withsilence.tsv
printf 'silence.wav\t3\n' >> withsilence.tsv
run --out nets withsilence.tsv
check "a file with no word in it is named, on one line ($err)" \
    bash -c "[ $rc -eq 2 ] && [ \$(printf '%s\n' '$err' | wc -l) -eq 1 ] && grep -q 'silence.wav: nothing heard' <<< '$err'"
check "nothing is written for unusable input" test ! -e nets/net1.f32
printf '# only non-words\npiros1.wav\t0\n' > nonwords.tsv
run --out nets nonwords.tsv
check "takes of non-words only: status 2 ($err)" test "$rc" -eq 2

out=$("$tune" --out nets takes.tsv); rc=$?
check "usable takes: status 0" test "$rc" -eq 0
check "it prints the figures before and after" grep -q 'words recognised: built-in [0-9]*/6, tuned [0-9]*/6' <<< "$out"
check "net0.f32 is the built-in speech detector" cmp -s nets/net0.f32 "$resources/net0.f32"
check "net1.f32 is a word network image (182260 bytes)" test "$(stat -c %s nets/net1.f32)" -eq 182260
words=$("$recognise" --nets nets piros2.wav kék2.wav igen2.wav); rc=$?
check "tarkabab-recognise --nets runs the tuned networks" test "$rc" -eq 0 -a -n "$words"

[ $failures -eq 0 ] && echo "all checks passed"
exit $failures
