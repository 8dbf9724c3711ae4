#!/bin/sh
# The GNU parallel recipes of README.md, for real, over a collection of generated songs and
# unreadable files: on this machine (parallel -0 -X -j 4, run twice: the second run must convert
# nothing), then over ssh with a shard a job, the two "machines" alpha and beta being this
# machine reached through an sshd of the script's own on loopback (a fresh host key and client
# key in a scratch folder). Each is checked with bench/collection_check.py. Not a CI test: it
# starts a daemon. Run as root on Debian 12 (packages parallel, openssh-server).
#
# Usage: bench/parallel_recipes_check.sh [BUILD_DIR]   (default: build)
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh cluster
build=$(cd "${1:-build}" && pwd)
[ -x "$build/bin/sonbrook-convert" ] || { echo "build first: $build/bin/sonbrook-convert is missing" >&2; exit 1; }
work=$(mktemp -d)
sshd_pid=""
trap '[ -z "$sshd_pid" ] || kill "$sshd_pid"; rm -rf "$work"' EXIT
export PATH="$build/bin:$PATH" PARALLEL=--will-cite

python3 bench/make_collection.py "$work/midi" 30 10 30
rm -r "$work/midi/planetblupi"

# The local recipe as README.md gives it, with this script's folder as the home folder.
local_recipe() {
  (HOME=$work && find ~/midi -type f -print0 |
    parallel -0 -X -j 4 sonbrook-convert -q -j 1 -f mp3 --tree ~/midi -o ~/mp3 \
      --skip-existing --report ~/mp3/report.jsonl) || true
}
echo "on this machine:"
mkdir "$work/mp3"
local_recipe
python3 bench/collection_check.py "$work/midi" "$work/mp3"
lines=$(wc -l <"$work/mp3/report.jsonl")
local_recipe
again=$(tail -n +"$((lines + 1))" "$work/mp3/report.jsonl" | grep -c '"status":"converted"' || true)
echo "run again: $again converted"
[ "$again" -eq 0 ] || { echo "the second run converted files again" >&2; exit 1; }
python3 bench/collection_check.py "$work/midi" "$work/mp3"

echo "over ssh:"
ssh-keygen -q -t ed25519 -N '' -f "$work/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$work/client_key"
cp "$work/client_key.pub" "$work/authorized_keys"
port=$((20000 + $$ % 10000))
mkdir -p /run/sshd
cat >"$work/sshd_config" <<CONF
ListenAddress 127.0.0.1
Port $port
HostKey $work/host_key
AuthorizedKeysFile $work/authorized_keys
PidFile $work/sshd.pid
StrictModes no
UsePAM no
PasswordAuthentication no
PermitRootLogin prohibit-password
CONF
/usr/sbin/sshd -D -f "$work/sshd_config" -E "$work/sshd.log" &
sshd_pid=$!
cat >"$work/ssh_config" <<CONF
Host alpha beta
  HostName 127.0.0.1
  Port $port
  IdentityFile $work/client_key
  IdentitiesOnly yes
  StrictHostKeyChecking no
  UserKnownHostsFile /dev/null
  LogLevel ERROR
CONF
sleep 1
# ssh's own options, and the converter's folder on the "remote" PATH.
export PARALLEL_SSH="ssh -F $work/ssh_config" PARALLEL="--will-cite --env PATH"
rm -rf "$work/mp3"
mkdir -p "$work/shared/mp3"
mv "$work/midi" "$work/shared/midi"
shared=$work/shared
parallel --sshlogin 2/alpha,2/beta sonbrook-convert -q -j 1 -f mp3 --tree $shared/midi \
  -o $shared/mp3 --skip-existing --report $shared/mp3/report-{}.jsonl --shard {}/4 $shared/midi \
  ::: 0 1 2 3 || true
echo "records a shard: $(cat "$shared"/mp3/report-*.jsonl | sed -n 's/.*"shard":"\([0-9/]*\)".*/\1/p' | sort | uniq -c | tr -s ' \n' ' ')"
echo "logins in sshd's log: $(grep -c 'Accepted publickey' "$work/sshd.log")"
python3 bench/collection_check.py "$shared/midi" "$shared/mp3"
echo "GNU parallel recipes passed"
