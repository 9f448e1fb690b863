#pragma once
// The sub-commands of vornak-cli, one row each; apart from the machinery that
// runs a row (cli/cli_subcommand.h), which each sub-command's own file uses.

#include <string_view>

#include "cli/cli_subcommand.h"

// The row of the word `name`; null for a box command.
const CliSubcommand* FindSubcommand(std::string_view name);
