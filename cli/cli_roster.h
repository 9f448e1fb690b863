#pragma once
// vornak-cli roster pin | roster check ROSTER [--json]: the station's roster
// of people. `pin` reads a PIN from standard input (never the command line,
// which other users see in the process list) and prints its hash for the
// roster's `pin` key. `check` makes every check a station makes on a roster
// and prints who is in it. Nothing touches a port.
//
// stdout: the hash; or "key: value" lines, or with --json one JSON object; a
// roster that fails a check is named on stderr.

#include "cli/cli_subcommand.h"

// Its row of the sub-command table; its exit status: 0 done, 2 a PIN or
// roster refused, or a usage error.
CliSubcommand RosterSubcommand();
