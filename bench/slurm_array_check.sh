#!/bin/sh
# The Slurm recipe of README.md, for real: brings up a one-node Slurm cluster on loopback (munged,
# slurmctld and slurmd of Debian's munge and slurm-wlm, in a scratch folder, on ports of its own),
# submits docs/recipes/sonbrook-array.sbatch over a collection as an array of 4 tasks into one
# output folder (a report a task beside the outputs), kills one task's converter with SIGKILL midway, resubmits that
# task alone, and checks with bench/collection_check.py: every input converted once and none
# twice, every output readable by ffprobe, the report complete, nothing else in the output
# folder. Not a CI test: it starts daemons. Run as root on Debian 12.
#
# Usage: bench/slurm_array_check.sh [BUILD_DIR]   (default: build)
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh cluster
repo=$(pwd)
build=$(cd "${1:-build}" && pwd)
[ -x "$build/bin/sonbrook-convert" ] || { echo "build first: $build/bin/sonbrook-convert is missing" >&2; exit 1; }
recipe=$repo/docs/recipes/sonbrook-array.sbatch
# The recipe on show in README.md must be the one tested here.
grep -v '^$' "$recipe" | while IFS= read -r line; do
  grep -qF -- "$line" README.md || { echo "README.md lacks this line of $recipe: $line" >&2; exit 1; }
done

work=$(mktemp -d)
pids=""
cleanup() {
  status=$?
  [ "$status" -eq 0 ] || tail -n 20 "$work"/logs/*.out 2>/dev/null >&2 || true
  for pid in $pids; do kill "$pid" 2>/dev/null || true; done
  sleep 1
  rm -rf "$work"
}
trap cleanup EXIT

# munged on a socket of its own, with a fresh key.
dd if=/dev/urandom of="$work/munge.key" bs=1024 count=1 2>/dev/null
chmod 400 "$work/munge.key"
munged --foreground --force --key-file="$work/munge.key" --socket="$work/munge.socket" \
  --pid-file="$work/munged.pid" --log-file="$work/munged.log" --seed-file="$work/munged.seed" \
  >"$work/munged.out" 2>&1 &
pids="$pids $!"

node=$(hostname -s)
mkdir -p "$work/state" "$work/spool" "$work/logs"
cat >"$work/slurm.conf" <<CONF
ClusterName=sonbrook
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=16817
SlurmdPort=16818
AuthType=auth/munge
AuthInfo=socket=$work/munge.socket
CredType=cred/munge
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
MpiDefault=none
NodeName=$node NodeAddr=127.0.0.1 CPUs=$(nproc) State=UNKNOWN
PartitionName=main Nodes=$node Default=YES MaxTime=INFINITE State=UP
CONF
export SLURM_CONF="$work/slurm.conf"
sleep 1
slurmctld -D -c >"$work/slurmctld.out" 2>&1 &
pids="$pids $!"
slurmd -D >"$work/slurmd.out" 2>&1 &
pids="$pids $!"
for _ in $(seq 60); do
  [ "$(sinfo -h -o %T 2>/dev/null)" = idle ] && break
  sleep 1
done
[ "$(sinfo -h -o %T)" = idle ] || { echo "the node did not come up:" >&2; tail -5 "$work"/slurm*.log >&2; exit 1; }
echo "cluster up: $(sinfo -h -o '%P %D node(s) %c CPUs %T')"

# The collection: 40 generated songs of 30 to 60 s and 8 unreadable files, in subfolders.
python3 bench/make_collection.py "$work/midi" 40 30 60
rm -r "$work/midi/planetblupi"
mkdir "$work/mp3"
export MIDI="$work/midi" MP3="$work/mp3" PATH="$build/bin:$PATH"
# Task K's report, and the number of files all tasks converted.
report1=$work/mp3/report-1.jsonl
converted() { cat "$work"/mp3/report-*.jsonl | grep -c '"status":"converted"' || true; }

# Two tasks at once on two cores.
job=$(sbatch --parsable --cpus-per-task=1 --output="$work/logs/%A_%a.out" "$recipe")
echo "submitted array job $job"

# The converter of task K of array job J: the process whose environment says so.
task_pid() {
  for pid in $(ls /proc | grep -x '[0-9]*'); do
    [ "$(cat /proc/"$pid"/comm 2>/dev/null)" = sonbrook-conver ] || continue
    tr '\0' '\n' </proc/"$pid"/environ 2>/dev/null | grep -qx "SLURM_ARRAY_JOB_ID=$1" || continue
    tr '\0' '\n' </proc/"$pid"/environ | grep -qx "SLURM_ARRAY_TASK_ID=$2" && echo "$pid"
  done | head -n 1
}

# Task 1's converter dies of SIGKILL once it has converted a file, while others remain.
victim=""
for _ in $(seq 600); do
  if grep -q '"status":"converted"' "$report1" 2>/dev/null; then
    victim=$(task_pid "$job" 1)
    [ -n "$victim" ] && break
  fi
  sleep 0.2
done
[ -n "$victim" ] || { echo "task 1 was never seen running" >&2; exit 1; }
kill -KILL "$victim"
echo "killed task 1 (pid $victim) after $(wc -l <"$report1") of its files"
while [ -n "$(squeue -h -j "$job" 2>/dev/null)" ]; do sleep 1; done
task_state() { scontrol show job "${job}_$1" 2>/dev/null | sed -n 's/.*JobState=\([A-Z]*\).*/\1/p' | head -n 1; }
echo "array done: task states $(for k in 0 1 2 3; do printf '%s ' "$k=$(task_state "$k")"; done)"
before=$(converted)
echo "files in the output folder after the kill: $(find "$work/mp3" -type f | wc -l), hidden ones: $(find "$work/mp3" -name '.*' | wc -l)"

# Task 1 again, alone, with the array's size.
again=$(SHARDS=4 sbatch --parsable --array=1 --cpus-per-task=1 --output="$work/logs/%A_%a.out" "$recipe")
echo "resubmitted task 1 as job $again"
while [ -n "$(squeue -h -j "$again" 2>/dev/null)" ]; do sleep 1; done

python3 bench/collection_check.py "$work/midi" "$work/mp3" --converted-before "$before"
echo "Slurm array check passed"
