# Where the scripts reach the local cluster, and as whom: sourced by scripts/db, bench, soak and
# package-check, so that the address, port, role and password are written here only.
cluster_host=127.0.0.1
cluster_port=5432
cluster_user=sys
cluster_password=tulwexa
export PGPASSWORD="$cluster_password"
# psql as the scripts' role; each script adds its own options.
cluster_psql() { psql -h "$cluster_host" -p "$cluster_port" -U "$cluster_user" "$@"; }
# What the program remembers of the servers (the newest history it saw, the cluster's identity)
# kept per local cluster: a cluster made afresh (its folder under /tmp is gone after a reboot) is
# another cluster, which a workstation would otherwise refuse as a former primary.
use_cluster_state_folder() {
  local id
  id=$(cluster_psql -d postgres -qtAc "select system_identifier from pg_control_system()")
  export XDG_STATE_HOME="$1/build/workstation-state/$id"
}
