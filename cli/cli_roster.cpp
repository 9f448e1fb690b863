#include "cli/cli_roster.h"

#include <termios.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>

#include "cli/cli_options.h"
#include "cli/cli_text_escape.h"
#include "station/people/pin_hash.h"
#include "station/people/roster.h"

namespace {

constexpr char kRosterCommand[] = "roster";
constexpr char kPinAction[] = "pin";
constexpr char kCheckAction[] = "check";
constexpr char kJsonOption[] = "--json";

constexpr OptionRow kRosterOptions[] = {{kJsonOption, OptionValue::None}};

constexpr char kRosterHelp[] =
    R"(Usage: vornak-cli roster pin
       vornak-cli roster check ROSTER [--json]

pin     reads a PIN (4 to 12 digits) from standard input and prints its
        hash for a person's `pin` key in the roster; the PIN itself is
        never written anywhere:  vornak-cli roster pin < /dev/tty
check   checks ROSTER as the station does (a regular file no one but its
        owner may write, syntax, keys, roles, dates, PIN hashes, badges
        once each) and prints each person: badge, name, role, the variants
        they are qualified for, until when, and whether a PIN is set

  --json   one JSON object instead of lines

Exit status: 0 done, 2 the PIN or the roster was refused, or usage error.
)";

// The PIN on standard input, its line end taken off; false when there is
// none or it is absurdly long.
bool ReadPinLine(std::string& pin) {
    constexpr int kMaxLine = 256;
    pin.clear();
    for (int c = std::fgetc(stdin); c != EOF && c != '\n'; c = std::fgetc(stdin)) {
        if (pin.size() >= kMaxLine)
            return false;
        pin.push_back(static_cast<char>(c));
    }
    if (!pin.empty() && pin.back() == '\r')
        pin.pop_back();
    return true;
}

// At a terminal the PIN is typed unseen: echo is off while it is read.
class CHiddenInput {
public:
    explicit CHiddenInput(std::FILE* err) {
        if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &m_saved) != 0)
            return;
        termios quiet = m_saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        m_hidden = tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
        std::fputs("PIN: ", err);
        std::fflush(err);
    }
    ~CHiddenInput() {
        if (m_hidden)
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
    }
    CHiddenInput(const CHiddenInput&) = delete;
    CHiddenInput& operator=(const CHiddenInput&) = delete;

private:
    termios m_saved{};
    bool m_hidden = false;
};

int RunPin(std::FILE* out, std::FILE* err) {
    std::string pin;
    bool read = false;
    {
        const CHiddenInput hidden(err);
        read = ReadPinLine(pin);
    }
    if (!read || pin.empty()) {
        PrintCliMessage(err, "roster pin: give the PIN on standard input");
        return kExitUsage;
    }
    if (const std::string problem = PinProblem(pin); !problem.empty()) {
        PrintCliMessage(err, "roster pin: " + problem);
        return kExitUsage;
    }
    const std::string hash = HashPin(pin);
    if (hash.empty()) {
        PrintCliMessage(err, "roster pin: cannot make the hash (out of memory)");
        return kExitFailure;
    }
    std::fprintf(out, "%s\n", hash.c_str());
    return kExitSuccess;
}

std::string QualifiedText(const Person& p) {
    std::string text;
    for (const std::string& q : p.qualified)
        text += (text.empty() ? "" : ",") + q;
    return text.empty() ? "-" : text;
}

nlohmann::json RosterJson(const Roster& roster) {
    nlohmann::json j;
    j["roster"] = roster.path;
    j["sha256"] = roster.sha256;
    j["people"] = nlohmann::json::array();
    for (const Person& p : roster.people) {
        j["people"].push_back({{"badge", p.badge},
                               {"name", p.name},
                               {"role", RoleName(p.role)},
                               {"qualified", p.qualified},
                               {"until", CalendarDateText(p.until)},
                               {"pin", !p.pinHash.empty()}});
    }
    return j;
}

int RunCheck(const std::string& path, bool json, std::FILE* out, std::FILE* err) {
    Roster roster;
    std::string error;
    if (!LoadRoster(path, roster, error)) {
        PrintCliMessage(err, error);
        return kExitUsage;
    }
    if (json) {
        std::fprintf(out, "%s\n",
                     RosterJson(roster)
                         .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                         .c_str());
        return kExitSuccess;
    }
    const auto line = [out](const std::string& text) {
        std::fprintf(out, "%s\n", EscapeForOutput(text).c_str());
    };
    line("roster: " + roster.path);
    line("sha256: " + roster.sha256);
    for (const Person& p : roster.people) {
        line("person: " + p.badge + " " + p.name + " role " + RoleName(p.role) + " qualified " +
             QualifiedText(p) + " until " + CalendarDateText(p.until) +
             (p.pinHash.empty() ? "" : " pin"));
    }
    return kExitSuccess;
}

int RunRoster(const CCommandLine& line, std::FILE* out, std::FILE* err) {
    const std::vector<std::string>& words = line.Words();
    if (words.size() == 1 && words[0] == kPinAction && !line.Has(kJsonOption))
        return RunPin(out, err);
    if (words.size() == 2 && words[0] == kCheckAction)
        return RunCheck(words[1], line.Has(kJsonOption), out, err);
    return SubcommandUsageError(err, kRosterCommand, "roster needs: pin, or check ROSTER");
}

}  // namespace

CliSubcommand RosterSubcommand() {
    return {kRosterCommand, kRosterOptions, kRosterHelp, RunRoster};
}
