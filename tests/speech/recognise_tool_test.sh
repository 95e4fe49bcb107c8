#!/bin/bash
# tarkabab-recognise on generated files: front-end figures, bad input,
# option checks, the same sound in other containers and at length. Needs sox,
# espeak-ng (a spoken word: noise and tones are not speech, and the speech
# detector may rightly ignore them) and GNU time (peak memory).
set -u
tool=$1
resources=$2   # resources/networks: the images built into the tool
sanitize=${3:-}  # the sanitizers the tool was built with, if any
. "$(dirname "$0")/../common/checks.sh"

sox -V1 -n -r 20000 -b 16 -c 1 "$dir/sine.wav" synth 1 sine 1171.875 gain -n
sox -V1 -n -r 44100 -b 16 -c 2 "$dir/stereo.wav" synth 0.5 whitenoise gain -40 : synth 1 whitenoise gain -3 : synth 1 whitenoise gain -40
sox -V1 -n -r 22050 -b 16 -c 1 "$dir/tone.flac" synth 1 sine 440
: > "$dir/empty.wav"
echo "not sound at all" > "$dir/text.wav"
head -c 20000 "$dir/sine.wav" > "$dir/short.wav"
espeak-ng -v hu -w "$dir/piros.wav" piros || { echo "FAIL espeak-ng could not say a word"; exit 1; }

check "--help explains the options" bash -c "'$tool' --help | grep -q -- '--snr' && '$tool' --help | grep -q -- '--features' && '$tool' --help | grep -q -- '--scores'"

# Full-scale 1171.875 Hz sine: band 9 (record value 9, column 15) near 0.43.
band9=$("$tool" --features "$dir/sine.wav" | awk -F'\t' 'NR == 30 { print $15 }')
check "full-scale sine puts band 9 at about 0.43 (got $band9)" \
    awk -v v="$band9" 'BEGIN { exit !(v > 0.42 && v < 0.44) }'
check "--features prints 28 columns per frame" \
    bash -c "'$tool' --features '$dir/sine.wav' | awk -F'\t' 'NF != 28 { bad = 1 } END { exit bad || NR != 79 }'"
check "--features --json prints one object per frame" \
    bash -c "'$tool' --features --json '$dir/sine.wav' | grep -c '^{\"file\":.*\"record\":\\[.*\\],\"offset\":.*,\"speech\":[01]}\$' | grep -qx 79"

out=$("$tool" "$dir/stereo.wav" "$dir/tone.flac"); rc=$?
check "stereo 44.1 kHz WAV and FLAC are accepted" test "$rc" -eq 0
out=$("$tool" "$dir/stereo.wav" "$dir/tone.flac" "$dir/piros.wav")
lines=$(printf '%s\n' "$out" | grep -c .)
good=$(printf '%s\n' "$out" | grep -cP '^[^\t]+\t\d+\.\d{3}\t\d+\.\d{3}\t(-2|\d+)\t[^\t]+$')
check "word lines have five fields with three-decimal times ($good of $lines)" test "$lines" -gt 0 -a "$good" -eq "$lines"
json=$("$tool" --json "$dir/stereo.wav" "$dir/tone.flac" "$dir/piros.wav" | grep -c '^{"file":"[^"]*","start":[0-9.]*,"end":[0-9.]*,"class":-\?[0-9]*,"word":"[^"]*"}$')
check "--json word lines are objects with the same fields ($json of $lines)" test "$json" -eq "$lines"

# --scores: the word network's 21 outputs after every utterance, and the class
# printed must be the decision rule's reading of them (the only positive
# output wins; none or several positive is class 0).
scored_files=("$dir/tone.flac" "$dir/piros.wav")
scored=$("$tool" --scores "${scored_files[@]}")
check "--scores prints the 21 outputs behind every class" awk -F'\t' '
    NF != 26 { bad = 1; next }
    { pos = 0; win = 0
      for (i = 6; i <= 26; i++) { if ($i <= -0.5 || $i >= 0.5) bad = 1; if ($i > 0) { pos++; win = i - 6 } }
      if (($4 > 0) != (pos == 1 && win == $4)) bad = 1 }
    END { exit bad || NR == 0 }' <<< "$scored"
check "--scores does not change what is recognised" \
    test "$(cut -f1-5 <<< "$scored")" = "$("$tool" "${scored_files[@]}")"
check "--scores --json gives a scores array of 21" \
    bash -c "'$tool' --scores --json '$dir/piros.wav' | grep -q '\"scores\":\[\(-\?[0-9.]*,\)\{20\}-\?[0-9.]*\]}\$'"
check "--scores and --features are refused together" bash -c "! '$tool' --scores --features '$dir/sine.wav' 2>/dev/null"

# --nets: the built-in images written out and read back give the same words;
# a directory without images, or with something else in them, is refused.
mkdir -p "$dir/nets" "$dir/bad"
for k in 0 1; do cp "$resources/net$k.f32" "$dir/nets/"; done
check "--nets with the shipped images recognises the same" \
    test "$("$tool" --scores --nets "$dir/nets" "${scored_files[@]}")" = "$scored"
check "--nets without images is refused" bash -c "! '$tool' --nets '$dir/missing' '$dir/sine.wav' 2>/dev/null"
head -c 4000 "$dir/sine.wav" > "$dir/bad/net0.f32"; cp "$dir/nets/net1.f32" "$dir/bad/"
"$tool" --nets "$dir/bad" "$dir/sine.wav" > /dev/null 2> "$dir/err"; rc=$?
check "--nets with a broken image is refused, naming it" bash -c "[ $rc -eq 2 ] && grep -q 'bad/net0.f32: not a network image' '$dir/err'"

err=$("$tool" "$dir/missing.wav" "$dir/empty.wav" "$dir/text.wav" "$dir/short.wav" "$dir/sine.wav" 2>&1 >/dev/null); rc=$?
check "bad files give exit status 2" test "$rc" -eq 2
check "one stderr line per bad file, each naming it" \
    bash -c "[ \$(printf '%s\n' \"\$1\" | wc -l) -eq 4 ] && for f in missing empty text short; do printf '%s\n' \"\$1\" | grep -q \"\$f.wav: \" || exit 1; done" _ "$err"
check "the truncated file is called truncated" bash -c "printf '%s\n' \"\$1\" | grep -q 'short.wav: truncated'" _ "$err"
check "good files are still processed after bad ones" \
    bash -c "'$tool' --features '$dir/missing.wav' '$dir/sine.wav' 2>/dev/null | grep -c sine.wav | grep -qx 79"

# A word too quiet for the level gate (30 dB below full scale at its
# loudest): a note on stderr with its level, not an error; once --snr lets
# it through, the word and no note; none for a loud file.
sox -V1 "$dir/piros.wav" "$dir/quiet.wav" gain -n -30
"$tool" "$dir/quiet.wav" > "$dir/out" 2> "$dir/err"; rc=$?
check "a word kept out by the level gate gets a note, not a failure" \
    bash -c "[ $rc -eq 0 ] && [ ! -s '$dir/out' ] && grep -q 'quiet.wav: note: 1 word of speech was too quiet .* loudest band reaches -4[0-9].[0-9] dB; --snr 30 needs -30 dB' '$dir/err'"
check "no note once --snr hears it, and the word instead" \
    bash -c "[ -z \"\$('$tool' --snr 70 '$dir/quiet.wav' 2>&1 >/dev/null)\" ] && '$tool' --snr 70 '$dir/quiet.wav' | grep -q 'piros'"
check "no note for a loud file" bash -c "[ -z \"\$('$tool' '$dir/tone.flac' 2>&1 >/dev/null)\" ]"

for bad in 0 -3 70.5 abc ''; do
    "$tool" --snr "$bad" "$dir/sine.wav" > /dev/null 2> "$dir/err"; rc=$?
    check "--snr '$bad' is refused" bash -c "[ $rc -eq 2 ] && grep -q 'above 0 and at most 70' '$dir/err'"
done
check "--snr 70 is accepted" "$tool" --snr 70 "$dir/sine.wav"
check "unknown options are refused" bash -c "! '$tool' --frobnicate '$dir/sine.wav' 2>/dev/null"

# Absurd sample rates in a header are refused at once, before any buffer is
# sized from them, with the usual one line and exit status 2.
le32() {  # le32 N: N as four little-endian bytes, in printf's escapes
    printf '\\x%02x' $(($1 & 255)) $(($1 >> 8 & 255)) $(($1 >> 16 & 255)) $(($1 >> 24 & 255))
}
rate_header() {  # rate_header FILE RATE: a 16-bit mono WAV's header now claims RATE
    printf "$(le32 "$2")$(le32 $(($2 * 2)))" | dd of="$1" bs=1 seek=24 conv=notrunc status=none
}
sox -V1 "$dir/piros.wav" -r 20000 "$dir/piros20k.wav"
for rate in 1 50 3999 384001 2000000000; do
    cp "$dir/piros20k.wav" "$dir/rate$rate.wav"; rate_header "$dir/rate$rate.wav" "$rate"
done
if [ -z "$sanitize" ]; then limit="ulimit -v 400000;"; else limit=""; fi  # the sanitizers reserve terabytes
start=$(date +%s)
err=$(bash -c "$limit exec '$tool' '$dir/rate1.wav' '$dir/rate50.wav' '$dir/rate3999.wav' '$dir/rate384001.wav' '$dir/rate2000000000.wav'" 2>&1 >/dev/null); rc=$?
check "absurd sample rates are refused with exit status 2 (got $rc), in little memory and time" \
    test "$rc" -eq 2 -a $(($(date +%s) - start)) -le 10
check "one line per absurd rate, naming file and range" bash -c "[ \$(printf '%s\n' \"\$1\" | wc -l) -eq 5 ] &&
    for r in 1 50 3999 384001 2000000000; do printf '%s\n' \"\$1\" |
        grep -qx \"tarkabab-recognise: $dir/rate\$r.wav: sample rate \$r Hz is outside the 4000 to 384000 Hz this tool reads\" || exit 1; done" _ "$err"
sox -V1 "$dir/piros.wav" -r 4000 "$dir/lowest.wav"; sox -V1 "$dir/piros.wav" -r 384000 "$dir/highest.wav"
check "4000 Hz and 384000 Hz are read" bash -c "'$tool' '$dir/lowest.wav' '$dir/highest.wav' > /dev/null"
check "--help gives the sample rates read" bash -c "'$tool' --help | grep -q '4000 to 384000 Hz'"

# The same 16-bit samples at 20000 Hz in other containers give the same
# output, the file name apart: as a stereo file with both channels alike
# (their mean is the samples), FLAC, 24-bit and floating-point WAV.
sox -V1 -n -r 20000 -b 16 -c 1 "$dir/gap.wav" trim 0 0.5
words() {  # words FILE WORD...: espeak-ng's Hungarian voice at 20000 Hz, 0.5 s between words
    local f=$1 parts=() i=0; shift
    for w in "$@"; do
        espeak-ng -v hu -w "$dir/espeak.wav" "$w" && sox -V1 "$dir/espeak.wav" -r 20000 -b 16 "$dir/word$i.wav"
        parts+=("$dir/word$i.wav" "$dir/gap.wav"); i=$((i + 1))
    done
    sox -V1 "${parts[@]}" "$f"
}
words "$dir/mono.wav" piros kék rendben igen "szabad a gazda"
sox -V1 "$dir/mono.wav" -c 2 "$dir/same-stereo.wav"
sox -V1 "$dir/mono.wav" "$dir/same.flac"
sox -V1 "$dir/mono.wav" -b 24 "$dir/same-24bit.wav"
sox -V1 "$dir/mono.wav" -e floating-point -b 32 "$dir/same-float.wav"
without_name() {  # the tool's output without its file column / field
    "$tool" "$@" | sed -e 's/^[^\t]*\t//' -e 's/^{"file":"[^"]*",//'
}
for opts in "" "--scores --json" "--features" "--snr 70 --scores"; do
    reference=$(without_name $opts "$dir/mono.wav")
    for other in same-stereo.wav same.flac same-24bit.wav same-float.wav; do
        check "'$opts': $other gives what mono.wav gives" test "$(without_name $opts "$dir/$other")" = "$reference"
    done
done
check "mono.wav has its five words in it" test "$("$tool" "$dir/mono.wav" | grep -c .)" -eq 5

# A long file made of one block-aligned piece again and again: 6 s of digital
# silence (longer than the recogniser's 5.12 s of memory), words, and a
# second of digital silence (as the tool adds after the end of a file).
# Every copy must then give exactly the piece's frames and words, shifted.
sox -V1 -n -r 20000 -b 16 -c 1 "$dir/silence.wav" trim 0 6
sox -V1 "$dir/silence.wav" "$dir/mono.wav" "$dir/gap.wav" "$dir/gap.wav" "$dir/piece-raw.wav"
samples=$(soxi -s "$dir/piece-raw.wav")
sox -V1 "$dir/piece-raw.wav" "$dir/piece.wav" pad 0 "$(( (2560 - samples % 2560) % 2560 ))s"
piece_frames=$(( $(soxi -s "$dir/piece.wav") / 256 ))
copies=12
sox -V1 "$dir/piece.wav" "$dir/long.wav" repeat $((copies - 1))
"$tool" --features "$dir/piece.wav" | cut -f2,4- > "$dir/piece.frames"
"$tool" --features "$dir/long.wav" | cut -f2,4- > "$dir/long.frames"
check "the long file has $copies times the piece's frames" \
    test "$(wc -l < "$dir/long.frames")" -eq $((copies * $(wc -l < "$dir/piece.frames")))
check "every copy's frames are the piece's frames, value for value" awk -F'\t' -v n="$piece_frames" '
    NR == FNR { row[$1] = substr($0, length($1) + 1); next }
    { f = $1 % n; if (!(f in row) || substr($0, length($1) + 1) != row[f]) { bad++ } }
    END { exit bad > 0 || FNR == 0 }' "$dir/piece.frames" "$dir/long.frames"
"$tool" "$dir/piece.wav" > "$dir/piece.words"
"$tool" "$dir/long.wav" > "$dir/long.words"
check "every copy has the piece's words at the piece's times" awk -F'\t' -v n="$piece_frames" -v copies=$copies '
    NR == FNR { cls[++k] = $4; w[k] = $5; s[k] = $2; e[k] = $3; next }
    { i = (FNR - 1) % k + 1; shift = int((FNR - 1) / k) * n * 0.0128
      if ($4 != cls[i] || $5 != w[i] || ($2 - shift - s[i])^2 > 1e-6 || ($3 - shift - e[i])^2 > 1e-6) bad++ }
    END { exit bad > 0 || k == 0 || FNR != k * copies }' "$dir/piece.words" "$dir/long.words"

# Memory does not grow with the file: ten minutes at 20000 Hz need no more
# than one (a whole-file reader needs some 90 MB more). Timings and peaks
# under the sanitizers mean little, so the check runs on the plain build.
if [ -z "$sanitize" ]; then
    sox -V1 "$dir/long.wav" "$dir/one-minute.wav" trim 0 60
    sox -V1 "$dir/long.wav" "$dir/ten-minutes.wav" repeat 4 trim 0 600
    peak() { /usr/bin/time -f %M "$tool" "$1" 2>&1 >/dev/null | tail -1; }
    short=$(peak "$dir/one-minute.wav"); long=$(peak "$dir/ten-minutes.wav")
    check "peak memory for 10 min (${long} kB) within 4 MB of that for 1 min (${short} kB)" \
        test "$long" -le $((short + 4096))
else
    echo "skip peak memory (sanitizer build)"
fi

[ "$failures" -eq 0 ]
