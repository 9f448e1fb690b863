#!/usr/bin/env bash
# Runs CMD... with a throwaway PostgreSQL server, then stops it and removes
# every trace of it, whatever CMD did:
#   scripts/with-postgres.sh CMD [ARGS...]
# Installs postgresql with apt-get when it is missing (as root). The server
# runs as the postgres user (as the calling user when not root) from a
# cluster in a temporary folder, listening on a unix socket in that folder
# and on a free TCP port of 127.0.0.1, with trust authentication. CMD sees:
#   VORNAK_TEST_PG_URL   postgresql://postgres@127.0.0.1:PORT/vornak_test
#   VORNAK_TEST_PG_CTL   a command that takes "stop" or "start" and waits for
#                        the server to be down or up (for tests that take the
#                        server away mid-run); the server's postmaster.pid is
#                        in data/ beside it (for tests that freeze it)
#   VORNAK_TEST_PG_PASSWORD_URL  the same database as a role that must give
#                        its password over TCP (in the URL), for tests of a
#                        wrong one
# The exit status is CMD's.
set -euo pipefail

if (($# == 0)); then
  echo "usage: $0 CMD [ARGS...]" >&2
  exit 2
fi

# How long pg_ctl waits for the server to start or stop.
readonly kServerWaitSeconds=60

pg_bin() {
  local dir
  dir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
  [[ -n "$dir" && -x "$dir/initdb" ]] && echo "$dir"
}

if ! bin=$(pg_bin); then
  if ((EUID != 0)); then
    echo "$0: postgresql is not installed; run scripts/install-deps.sh as root" >&2
    exit 2
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends postgresql >&2
  bin=$(pg_bin)
fi

# The server refuses to run as root.
as_owner=()
owner=$(id -un)
if ((EUID == 0)); then
  owner=postgres
  as_owner=(runuser -u postgres --)
fi

# A port of 127.0.0.1 nothing listens on: the kernel's pick when python3 is
# there, else a random one that refuses a connection.
free_port() {
  if command -v python3 >/dev/null; then
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
    return
  fi
  local port
  for _ in $(seq 100); do
    port=$((20000 + RANDOM % 40000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return
    fi
  done
  return 1
}

work=$(mktemp -d /tmp/vornak-pg.XXXXXX)
chmod 755 "$work"
data="$work/data"
ctl="$work/pg-ctl"

# Every process of the server, for a test that froze it (SIGSTOP).
thaw() {
  local pid
  pid=$(head -n 1 "$data/postmaster.pid" 2>/dev/null) || return 0
  [[ "$pid" =~ ^[0-9]+$ ]] || return 0
  kill -CONT "$pid" $(pgrep -P "$pid") 2>/dev/null || true
}

cleanup() {
  thaw
  "${as_owner[@]}" "$bin/pg_ctl" -D "$data" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

[[ ${#as_owner[@]} -gt 0 ]] && chown "$owner" "$work"
"${as_owner[@]}" "$bin/initdb" -D "$data" -U postgres --auth=trust -E UTF8 --locale=C.UTF-8 \
  >"$work/initdb.log" 2>&1 || { cat "$work/initdb.log" >&2; exit 1; }

port=$(free_port)
# The password role first: the lines below it trust everyone else.
readonly password_role=vornak_pw password=vornak-pw-right
sed -i "1i host all $password_role 127.0.0.1/32 scram-sha-256" "$data/pg_hba.conf"
{
  echo "port = $port"
  echo "listen_addresses = '127.0.0.1'"
  echo "unix_socket_directories = '$work'"
  echo "fsync = off"  # a throwaway cluster: speed over durability
} >>"$data/postgresql.conf"

cat >"$ctl" <<CTL
#!/usr/bin/env bash
# stop | start the throwaway server of $0
set -euo pipefail
case "\${1:-}" in
  stop) ${as_owner[*]} "$bin/pg_ctl" -D "$data" -m fast -w -t $kServerWaitSeconds stop >/dev/null ;;
  start) ${as_owner[*]} "$bin/pg_ctl" -D "$data" -l "$work/server.log" -w -t $kServerWaitSeconds start >/dev/null ;;
  *) echo "usage: \$0 stop|start" >&2; exit 2 ;;
esac
CTL
chmod 755 "$ctl"

"$ctl" start || { cat "$work/server.log" >&2; exit 1; }
"${as_owner[@]}" "$bin/createdb" -h "$work" -p "$port" -U postgres vornak_test
"${as_owner[@]}" "$bin/psql" -h "$work" -p "$port" -U postgres -q -d vornak_test \
  -c "CREATE ROLE $password_role LOGIN PASSWORD '$password'" \
  -c "CREATE SCHEMA AUTHORIZATION $password_role" >/dev/null

export VORNAK_TEST_PG_URL="postgresql://postgres@127.0.0.1:$port/vornak_test"
export VORNAK_TEST_PG_CTL="$ctl"
export VORNAK_TEST_PG_PASSWORD_URL="postgresql://$password_role:$password@127.0.0.1:$port/vornak_test"
set +e
"$@"
status=$?
set -e
exit $status
