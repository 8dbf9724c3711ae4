#!/bin/sh
# A collection converted by a Slurm array job: task K of N converts shard K/N of the files below
# $MIDI into the same folders below $MP3, and appends its records to $MP3/report-K.jsonl (appends
# of several machines to one file are not atomic on NFS); cat $MP3/report-*.jsonl is the record.
#   MIDI=/shared/midi MP3=/shared/mp3 sbatch sonbrook-array.sbatch
# Task ids run from 0, as --shard counts. To run task K again alone, give the array's size:
#   MIDI=/shared/midi MP3=/shared/mp3 SHARDS=4 sbatch --array=K sonbrook-array.sbatch
#SBATCH --job-name=sonbrook
#SBATCH --array=0-3
#SBATCH --cpus-per-task=2
set -eu
exec sonbrook-convert -q -f mp3 --tree "$MIDI" -o "$MP3" --skip-existing \
  --report "$MP3/report-$SLURM_ARRAY_TASK_ID.jsonl" -j "${SLURM_CPUS_PER_TASK:-1}" \
  --shard "$SLURM_ARRAY_TASK_ID/${SHARDS:-$SLURM_ARRAY_TASK_COUNT}" "$MIDI"
