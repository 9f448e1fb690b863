// vornak-cli and the people at a station: PIN hashes and roster checks, and
// the station run with a roster: logins, refusals, the records naming who ran
// each unit.

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "cli_fixture.h"

namespace {

class CliPeopleTest : public CliTest {
protected:
    // The hash of `pin`, made by the tool itself.
    std::string PinHash(const std::string& pin) {
        CliRun run = Options();
        run.input = pin + "\n";
        const CliResult r = Cli({"roster", "pin"}, run);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out.empty() ? r.out : r.out.substr(0, r.out.size() - 1);
    }

    void WriteRoster(const std::string& name, const std::string& text, mode_t mode = 0644) {
        WriteText(InWork(name), text);
        chmod(InWork(name).c_str(), mode);
    }
};

// The PIN comes from standard input only; what is printed is a hash the
// roster takes, never the PIN.
TEST_F(CliPeopleTest, RosterPinHashesStandardInput) {
    const std::string hash = PinHash("4711");
    EXPECT_TRUE(hash.starts_with("$argon2id$")) << hash;
    EXPECT_EQ(hash.find("4711"), std::string::npos);

    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::string error;
    };
    const Case cases[] = {
        {{"roster", "pin"}, "", "give the PIN on standard input"},
        {{"roster", "pin"}, "12\n", "4 to 12 digits"},
        {{"roster", "pin"}, "12ab\n", "decimal digits only"},
        {{"roster", "pin", "4711"}, "", "roster needs: pin, or check ROSTER"},
        {{"roster", "pin", "--json"}, "4711\n", "roster needs"},
        {{"roster"}, "", "roster needs"},
    };
    for (const Case& c : cases) {
        CliRun run = Options();
        run.input = c.input;
        const CliResult r = Cli(c.args, run);
        EXPECT_EQ(r.exitCode, 2) << c.input;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    }
}

TEST_F(CliPeopleTest, RosterCheckPrintsPeopleOrNamesFileLineAndKey) {
    const std::string hash = PinHash("4711");
    WriteRoster("roster.toml",
                "[[person]]\nbadge = \"B1\"\nname = \"王芳\"\nrole = \"operator\"\n"
                "qualified = [\"V-A*\"]\nuntil = 2030-01-31\n"
                "[[person]]\nbadge = \"B2\"\nname = \"Li\"\nrole = \"engineer\"\n"
                "qualified = []\nuntil = 2030-01-31\npin = \"" +
                    hash + "\"\n");
    const CliResult lines = Cli({"roster", "check", "roster.toml"});
    EXPECT_EQ(lines.exitCode, 0) << lines.err;
    EXPECT_NE(lines.out.find("person: B1 王芳 role operator qualified V-A* until 2030-01-31\n"),
              std::string::npos)
        << lines.out;
    EXPECT_NE(lines.out.find("person: B2 Li role engineer qualified - until 2030-01-31 pin\n"),
              std::string::npos)
        << lines.out;
    EXPECT_EQ(lines.out.find(hash), std::string::npos);

    const CliResult json = Cli({"roster", "check", "roster.toml", "--json"});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    const nlohmann::json j = nlohmann::json::parse(json.out);
    ASSERT_EQ(j["people"].size(), 2u);
    EXPECT_EQ(j["people"][1]["role"], "engineer");
    EXPECT_EQ(j["people"][1]["pin"], true);
    EXPECT_EQ(j["people"][0]["qualified"][0], "V-A*");

    WriteRoster("bad.toml", "[[person]]\nbadge = \"B1\"\nname = \"A\"\nrole = \"chief\"\n");
    WriteRoster("open.toml", "[[person]]\n", 0666);
    struct Case {
        std::string file;
        std::string error;
    };
    const Case cases[] = {
        {"bad.toml", "bad.toml:4: person[1].role: must be"},
        {"open.toml", "open.toml: mode 0666 lets others than its owner write it"},
        {"missing.toml", "missing.toml: cannot read the file"},
    };
    for (const Case& c : cases) {
        const CliResult r = Cli({"roster", "check", c.file});
        EXPECT_EQ(r.exitCode, 2) << c.file;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    }
}

}  // namespace
