#include "cli/cli_subcommands.h"

#include "cli/cli_recipe_check.h"
#include "cli/cli_records.h"
#include "cli/cli_release.h"
#include "cli/cli_roster.h"
#include "cli/cli_rows.h"

const CliSubcommand* FindSubcommand(std::string_view name) {
    static const CliSubcommand kSubcommands[] = {
        RecordsSubcommand(),
        ReleaseSubcommand(),
        RecipeSubcommand(),
        RosterSubcommand(),
    };
    return FindRow<CliSubcommand>(kSubcommands, name);
}
