#!/bin/sh
# The pinned build computes the same bytes whether or not glibc may take its FMA variants: each
# filtered conversion below (a source format and the settings whose float code it goes through)
# runs once as it is and once with glibc's AVX2 and FMA code switched off, and the outputs must
# be equal. Skips (77) where the build does not link the pinned sound libraries, or sox or ffmpeg
# is missing.
# usage: test_fma_off.sh QUAVEL_CLI SOUND_PREFIX
set -u
cli=$1
[ -n "${2:-}" ] || { echo "SKIP: the build loads the system's sound libraries (no QUAVEL_PINNED_PREFIX)"; exit 77; }
for tool in sox ffmpeg cmp; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
grep -qw fma /proc/cpuinfo 2>/dev/null || echo "note: this processor has no FMA: both runs take glibc's generic code"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# A falling tone and noise in stereo at 44.1 kHz, with a silent lead-in for the trim.
sox -n -r 44100 -c 2 -b 16 "$scratch/tone.wav" synth 1.2 sine 3000-200 pinknoise vol 0.7 pad 0.2 0 >/dev/null 2>&1 || { echo "FAIL: sox could not make the source"; exit 1; }
ffmpeg -v error -i "$scratch/tone.wav" "$scratch/tone.flac" &&
  ffmpeg -v error -i "$scratch/tone.wav" -c:a libvorbis "$scratch/tone.ogg" &&
  ffmpeg -v error -i "$scratch/tone.wav" -c:a libopus "$scratch/tone.opus" &&
  ffmpeg -v error -i "$scratch/tone.wav" -c:a libmp3lame "$scratch/tone.mp3" ||
  { echo "FAIL: ffmpeg could not encode the sources"; exit 1; }
status=0
# source|output|command: a conversion writes the output; info's JSON (the measured loudness to
# the last digit a double has) is the output's text.
while IFS='|' read -r source output command; do
  # One name in two folders: a C header's guard and names come from its file's name.
  for run in plain fma-off; do
    mkdir -p "$scratch/$run"
    out=$scratch/$run/$output
    set -- $command
    verb=$1; shift
    if [ "$verb" = info ]; then set -- info "$scratch/$source" "$@"; else set -- convert "$scratch/$source" "$out" "$@"; fi
    if [ $run = plain ]; then
      "$cli" "$@" >"$out.log" 2>&1
    else
      GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA "$cli" "$@" >"$out.log" 2>&1
    fi || { echo "FAIL: $source $command ($run): $(cat "$out.log")"; status=1; continue 2; }
    [ "$verb" = convert ] || mv "$out.log" "$out"
  done
  if cmp "$scratch/plain/$output" "$scratch/fma-off/$output"; then
    echo "same: $source $command"
  else
    echo "FAIL: $source $command: the bytes differ with FMA off"
    status=1
  fi
done <<'CASES'
tone.wav|wav.txt|convert --rate 8000
tone.wav|wav-loud.h|convert --rate 11025 --loudness --c-array
tone.wav|wav-info.json|info --json --loudness --rate 22050
tone.flac|flac.txt|convert --rate 16000 --limit 4 --sample-format s16
tone.ogg|ogg.txt|convert --rate 8000 --fade 40 --trim-silence
tone.opus|opus.txt|convert --rate 22050 --dither none --channel left
tone.mp3|mp3.txt|convert --rate 8000 --loudness -16 --sample-format ima4
tone.mp3|mp3-s16.txt|convert --rate 32000 --sample-format s16
CASES
exit $status
