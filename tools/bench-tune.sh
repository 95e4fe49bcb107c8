#!/bin/bash
# Time of the voice tuning for a full tuning window's worth of takes: the 20
# words three times and the 8 near words once (espeak-ng's Hungarian voice,
# a different tempo and pitch each round), through tarkabab-tune, which
# reports the tuning thread's processor time. The goal is at most about 10 s
# on one core.
#
#   tools/bench-tune.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
tool=$build/tools/tune/tarkabab-tune
[ -x "$tool" ] || { echo "bench-tune: $tool not built" >&2; exit 1; }
for cmd in espeak-ng sox; do
    command -v $cmd > /dev/null || { echo "bench-tune: $cmd is needed to make the takes" >&2; exit 1; }
done

dir=/tmp/tarkabab-tune-bench
labels=$dir/takes.tsv
if [ ! -s "$labels" ]; then
    mkdir -p "$dir"
    words=(piros fehér zöld fekete sárga rózsaszín narancs kék lila barna szürke mégsem kilépés
           "szabad a gazda" "új játék" rendben igen nem súgó segítség)
    near=(kép rend igaz nép kérem pirul lép szép)
    : > "$labels.tmp"
    say() {  # say TEXT FILE SPEED PITCH
        espeak-ng -v hu -s "$3" -p "$4" -w "$dir/raw.wav" "$1"
        sox -V1 "$dir/raw.wav" -r 20000 -b 16 "$dir/$2" pad 0.5 0.7
    }
    for round in 0 1 2; do
        for i in "${!words[@]}"; do
            say "${words[$i]}" "w${round}_$i.wav" $((135 + 15 * round)) $((40 + 10 * round))
            printf 'w%s_%s.wav\t%s\n' "$round" "$i" $((i + 1)) >> "$labels.tmp"
        done
    done
    for i in "${!near[@]}"; do
        say "${near[$i]}" "n$i.wav" 150 50
        printf 'n%s.wav\t0\n' "$i" >> "$labels.tmp"
    done
    rm -f "$dir/raw.wav"
    mv "$labels.tmp" "$labels"
fi
out=$("$tool" --out "$dir/nets" "$labels")
printf '%s\n' "$out"
cpu=$(printf '%s\n' "$out" | sed -n 's/.*processor time \([0-9.]*\) s.*/\1/p')
echo "bench-tune: 60 takes and 8 near words tuned in ${cpu} s of processor time (goal: at most about 10 s)"
