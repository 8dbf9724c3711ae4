#!/bin/sh
# The Kubernetes recipe of README.md as far as it runs without a cluster or an image build:
#  - docs/recipes/Containerfile: built on debian:12, every instruction known, its RUN parses as
#    shell, and apt on this Debian 12 machine resolves the installation of the package and tini
#    (simulated); the package holds the converter and both manual pages;
#  - docs/recipes/sonbrook-indexed-job.yaml: an Indexed Job whose completions, parallelism and
#    --shard agree; its pods' command runs for every index, as tini -g would run it, with the
#    unpacked package on PATH and /data in a scratch folder; one pod is stopped by SIGTERM
#    midway (its status must ask for a run again), runs again, and bench/collection_check.py
#    checks the result.
# The image is not built here.
#
# Usage: bench/kubernetes_recipe_check.sh [PACKAGE.deb]   (default: build/sonbrook_*.deb)
set -eu
cd "$(dirname "$0")/.."
deb=${1:-$(ls build/sonbrook_*.deb 2>/dev/null | head -n 1)}
[ -f "$deb" ] || { echo "make the package first: ./scripts/package.sh" >&2; exit 1; }
deb=$(realpath "$deb")
containerfile=docs/recipes/Containerfile
job=docs/recipes/sonbrook-indexed-job.yaml
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The Containerfile: instructions with their continuation lines joined, comments left out.
sed -e '/^#/d' -e ':a' -e '/\\$/{N;s/\\\n/ /;ba' -e '}' "$containerfile" | sed '/^ *$/d' >"$work/instructions"
head -n 1 "$work/instructions" | grep -qE '^FROM debian:12(-slim)?$' || { echo "$containerfile: not FROM debian:12" >&2; exit 1; }
while read -r keyword rest; do
  case $keyword in
    FROM | COPY | RUN | ENTRYPOINT | CMD | ENV | USER | WORKDIR | LABEL | ARG) ;;
    *) echo "$containerfile: unknown instruction $keyword" >&2; exit 1 ;;
  esac
  [ "$keyword" != RUN ] || printf '%s\n' "$rest" | sh -n || { echo "$containerfile: RUN does not parse" >&2; exit 1; }
  [ "$keyword" != ENTRYPOINT ] || printf '%s' "$rest" | python3 -c 'import json, sys; json.load(sys.stdin)'
done <"$work/instructions"
grep -q "^COPY sonbrook_\*\.deb " "$work/instructions" && case $(basename "$deb") in sonbrook_*.deb) ;; *) false ;; esac
echo "Containerfile: $(wc -l <"$work/instructions") instructions, FROM debian:12, RUN parses"
apt-get install -s -y --no-install-recommends tini "$deb" >"$work/apt" 2>&1 || { cat "$work/apt" >&2; exit 1; }
echo "apt resolves the installation on Debian $(cat /etc/debian_version): $(grep -c '^Inst ' "$work/apt") packages to install"
dpkg-deb -c "$deb" >"$work/contents"
for f in usr/bin/sonbrook-convert usr/share/man/man1/sonbrook-convert.1.gz usr/share/man/man1/sonbrook.1.gz; do
  grep -q " \./$f\$" "$work/contents" || { echo "$deb lacks $f" >&2; exit 1; }
done
echo "package holds the converter and both manual pages"

# The Job, and its pods' command.
python3 - "$job" >"$work/pod-command" <<'PY'
import re, sys, yaml
job = yaml.safe_load(open(sys.argv[1]))
spec = job["spec"]
assert job["apiVersion"] == "batch/v1" and job["kind"] == "Job", "not a Job"
assert spec["completionMode"] == "Indexed", "not an Indexed Job"
container = spec["template"]["spec"]["containers"][0]
assert container["command"][:3] == ["tini", "-g", "--"], "tini -g does not run the command"
script = container["args"][0]
shards = int(re.search(r'--shard "\$JOB_COMPLETION_INDEX/(\d+)"', script).group(1))
assert spec["completions"] == spec["parallelism"] == shards, "completions, parallelism and --shard differ"
assert container["volumeMounts"][0]["mountPath"] == "/data"
print(shards)
print(script)
PY
shards=$(head -n 1 "$work/pod-command")
script=$(tail -n +2 "$work/pod-command" | sed "s|/data|$work/data|g")
echo "Job: Indexed, $shards completions, $shards shards"

dpkg-deb -x "$deb" "$work/root"
export PATH="$work/root/usr/bin:$PATH"
python3 bench/make_collection.py "$work/data/midi" 32 20 40
rm -r "$work/data/midi/planetblupi"
mkdir "$work/data/mp3"
# A pod: its own process group, as tini -g signals it.
pod() { JOB_COMPLETION_INDEX=$1 setsid sh -c "$script" & }
for k in $(seq 0 $((shards - 1))); do
  pod "$k"
  eval "pod_$k=$!"
done
for _ in $(seq 600); do
  grep -q '"status":"converted"' "$work/data/mp3/report-1.jsonl" 2>/dev/null && break
  sleep 0.2
done
/bin/kill -TERM -- "-$pod_1" # the process group, as tini -g does
statuses=""
for k in $(seq 0 $((shards - 1))); do
  status=0
  eval "wait \$pod_$k" || status=$?
  statuses="$statuses $k=$status"
done
echo "pod statuses (pod 1 stopped by SIGTERM):$statuses"
case $statuses in *" 1=143"*) ;; *) echo "pod 1 should end with 143, to run again" >&2; exit 1 ;; esac
before=$(cat "$work"/data/mp3/report-*.jsonl | grep -c '"status":"converted"' || true)
pod 1
wait $! || { echo "pod 1 failed when run again" >&2; exit 1; }
python3 bench/collection_check.py "$work/data/midi" "$work/data/mp3" --converted-before "$before"
echo "Kubernetes recipe check passed (the image was not built)"
