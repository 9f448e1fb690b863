// vornak-cli and the people at a station: PIN hashes and roster checks, and
// the station run with a roster: logins, refusals, the records naming who ran
// each unit.

#include <sys/stat.h>

#include <nlohmann/json.hpp>
#include <sstream>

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

// The box reports the recipe's version: no unit waits out an update.
const std::string kRecipe =
    "name = \"Door module\"\nvariant = \"V-A1\"\n"
    "[firmware]\npackage = \"fw.pkg\"\nversion = \"" +
    std::string(kBoxVersion) + "\"\n";

// A line with a roster: an operator for V-A*, one whose qualification ended,
// one for another family, a team leader (PIN 4711) and an engineer (PIN 2468).
class CliRosterStationTest : public CliPeopleTest {
protected:
    void SetUp() override {
        CliPeopleTest::SetUp();
        WriteFile(InWork("fw.pkg"), MakeSamplePackage(kBoxVersion, 300));
        WriteText(InWork("line.toml"), kRecipe);
        static const std::string leader = PinHash("4711");
        static const std::string engineer = PinHash("2468");
        const auto person = [](const std::string& badge, const std::string& name,
                               const std::string& role, const std::string& qualified,
                               const std::string& until, const std::string& pin) {
            return "[[person]]\nbadge = \"" + badge + "\"\nname = \"" + name + "\"\nrole = \"" +
                   role + "\"\nqualified = [" + qualified + "]\nuntil = " + until + "\n" +
                   (pin.empty() ? "" : "pin = \"" + pin + "\"\n");
        };
        WriteRoster("roster.toml",
                    person("OP1", "王芳", "operator", "\"V-A*\"", "2099-12-31", "") +
                        person("OP2", "赵六", "operator", "\"V-A1\"", "2020-01-31", "") +
                        person("OP3", "孙七", "operator", "\"V-B*\"", "2099-12-31", "") +
                        person("TL1", "李强", "team_leader", "\"*\"", "2099-12-31", leader) +
                        person("EN1", "周工", "engineer", "\"*\"", "2099-12-31", engineer));
    }

    CliResult Station(std::vector<std::string> extra, const std::string& input = "") {
        std::vector<std::string> args = {
            "station",  "line.toml",  "--once", "--port", std::to_string(kBoxPort),
            "--roster", "roster.toml"};
        args.insert(args.end(), extra.begin(), extra.end());
        CliRun run = Options();
        run.input = input;
        return Cli(args, run);
    }

    // The newest record, as `records show` prints it.
    nlohmann::json Newest() {
        const CliResult list = Cli({"records", "list"});
        std::vector<std::string> fields;
        std::istringstream line(list.out.substr(0, list.out.find('\n')));
        for (std::string field; std::getline(line, field, '\t');)
            fields.push_back(field);
        EXPECT_EQ(fields.size(), 9u) << list.out;
        const CliResult show = Cli({"records", "show", fields.size() > 5 ? fields[5] : ""});
        return nlohmann::json::parse(show.out, nullptr, false);
    }
};

// Nobody, or somebody unfit for the variant, gets no box touched and exit 2
// with the reason in Chinese.
TEST_F(CliRosterStationTest, LoginRefusedTouchesNoBox) {
    struct Case {
        std::vector<std::string> extra;
        std::string error;
    };
    const Case cases[] = {
        {{}, "请先刷工牌登录"},
        {{"--badge", "NOBODY"}, "拒绝登录: 工牌未登记 NOBODY"},
        {{"--badge", "OP2"}, "拒绝登录: 赵六 (OP2) 的操作资格已于 2020-01-31 到期"},
        {{"--badge", "OP3"}, "拒绝登录: 孙七 (OP3) 无此型号的操作资格 V-A1"},
    };
    for (const Case& c : cases) {
        m_box.ClearRequests();
        const CliResult r = Station(c.extra);
        EXPECT_EQ(r.exitCode, 2) << testing::PrintToString(c.extra) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        EXPECT_EQ(m_box.RequestCount(), 0u) << r.err;
    }
    // A roster others may write is refused by its mode; a badge needs a roster.
    chmod(InWork("roster.toml").c_str(), 0664);
    const CliResult open = Station({"--badge", "OP1"});
    EXPECT_EQ(open.exitCode, 2);
    EXPECT_NE(open.err.find("roster.toml: mode 0664"), std::string::npos) << open.err;
    const CliResult noRoster = Cli({"station", "line.toml", "--once", "--badge", "OP1"});
    EXPECT_EQ(noRoster.exitCode, 2);
    EXPECT_NE(noRoster.err.find("--badge needs a roster"), std::string::npos) << noRoster.err;
    EXPECT_EQ(m_box.RequestCount(), 0u);
}

TEST_F(CliRosterStationTest, EveryRecordNamesWhoRanIt) {
    const CliResult r = Station({"--badge", "OP1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("PASS ")) << r.out;
    const CliResult list = Cli({"records", "list"});
    EXPECT_TRUE(list.out.ends_with("\tOP1\n")) << list.out;
    const nlohmann::json record = Newest();
    EXPECT_EQ(record["operator_badge"], "OP1");
    EXPECT_EQ(record["operator_name"], "王芳");
    EXPECT_EQ(record["authorized_by"], "");

    ASSERT_EQ(Cli({"records", "export", "--csv", "out.csv"}).exitCode, 0);
    const std::string csv = ReadText(InWork("out.csv"));
    EXPECT_NE(csv.find("operator_badge,authorized_by,authorized_name,authorization_reason,"
                       "authorized_what"),
              std::string::npos)
        << csv;
    EXPECT_NE(csv.find(",OP1,"), std::string::npos) << csv;
}

// With a roster a rework needs a team leader or an engineer, their PIN and
// a reason; anything less touches no box. Five wrong PINs lock the badge,
// across runs of the tool.
TEST_F(CliRosterStationTest, ReworkNeedsAnAuthorizer) {
    ASSERT_EQ(Station({"--badge", "OP1"}).exitCode, 0);
    const std::vector<std::string> rework = {"--badge", "OP1", "--rework"};
    const auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> args = rework;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    struct Case {
        std::vector<std::string> args;
        std::string input;
        std::string error;
    };
    const Case cases[] = {
        {rework, "", "需要班组长或工程师授权"},
        {with({"--authorized-by", "OP1", "--reason", "客户退回"}), "1234\n",
         "王芳 (OP1) 无权授权此操作, 需要 班组长"},
        {with({"--authorized-by", "TL1"}), "4711\n", "需要授权原因"},
        {with({"--authorized-by", "TL1", "--reason", "心情"}), "4711\n", "原因不在列表中"},
        {with({"--authorized-by", "TL1", "--reason", "other"}), "4711\n", "其他 时需写明说明"},
        {with({"--authorized-by", "TL9", "--reason", "客户退回"}), "4711\n", "工牌未登记 TL9"},
        {with({"--authorized-by", "TL1", "--reason", "客户退回"}), "", "PIN 错误"},
        {with({"--authorized-by", "TL1", "--reason", "客户退回"}), "0000\n", "PIN 错误"},
    };
    for (const Case& c : cases) {
        m_box.ClearRequests();
        const CliResult r = Station(c.args, c.input);
        EXPECT_EQ(r.exitCode, 2) << testing::PrintToString(c.args) << r.err;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        EXPECT_EQ(m_box.RequestCount(), 0u);
    }

    const std::vector<std::string> byLeader =
        with({"--authorized-by", "TL1", "--reason", "other", "--reason-text", "抽检"});
    const CliResult granted = Station(byLeader, "4711\n");
    ASSERT_EQ(granted.exitCode, 0) << granted.err;
    const nlohmann::json record = Newest();
    EXPECT_EQ(record["rework"], true);
    EXPECT_EQ(record["operator_badge"], "OP1");
    EXPECT_EQ(record["authorized_by"], "TL1");
    EXPECT_EQ(record["authorized_name"], "李强");
    EXPECT_EQ(record["authorization_reason"], "其他: 抽检");
    EXPECT_EQ(record["authorized_what"], "rework");

    // The right PIN started the count again; five wrong ones lock the badge,
    // and then even the right PIN is refused.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Station(byLeader, "9999\n").exitCode, 2);
    m_box.ClearRequests();
    const CliResult locked = Station(byLeader, "4711\n");
    EXPECT_EQ(locked.exitCode, 2);
    EXPECT_NE(locked.err.find("该工牌已锁定 5 分钟"), std::string::npos) << locked.err;
    EXPECT_EQ(m_box.RequestCount(), 0u);
    // Another authorizer is not locked.
    EXPECT_EQ(Station(with({"--authorized-by", "EN1", "--reason", "工程验证"}), "2468\n").exitCode,
              0);
}

// Every login, refusal, authorization, rework and roster load is in the
// audit trail, in order; `records audit` lists it, narrowed by badge.
TEST_F(CliRosterStationTest, AuditTrailSaysWhoDidWhat) {
    EXPECT_EQ(Station({"--badge", "OP3"}).exitCode, 2);
    ASSERT_EQ(Station({"--badge", "OP1"}).exitCode, 0);
    const std::vector<std::string> rework = {"--badge", "OP1",      "--rework",  "--authorized-by",
                                             "TL1",     "--reason", "返修后复测"};
    EXPECT_EQ(Station(rework, "1111\n").exitCode, 2);
    ASSERT_EQ(Station(rework, "4711\n").exitCode, 0);

    const CliResult all = Cli({"records", "audit"});
    ASSERT_EQ(all.exitCode, 0) << all.err;
    std::vector<std::string> kinds;
    std::istringstream lines(all.out);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');)
            fields.push_back(field);
        ASSERT_EQ(fields.size(), 5u) << line;
        kinds.push_back(fields[2] + " " + fields[3]);
    }
    EXPECT_EQ(kinds,
              (std::vector<std::string>{"- roster_load", "OP3 login_refused", "- roster_load",
                                        "OP1 login", "OP1 logout", "- roster_load", "OP1 login",
                                        "TL1 authorization_refused", "- roster_load", "OP1 login",
                                        "TL1 authorization_granted", "OP1 rework", "OP1 logout"}))
        << all.out;

    const CliResult leader = Cli({"records", "audit", "--badge", "TL1", "--json"});
    ASSERT_EQ(leader.exitCode, 0) << leader.err;
    std::istringstream jsonLines(leader.out);
    std::vector<nlohmann::json> events;
    for (std::string line; std::getline(jsonLines, line);)
        events.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(events.size(), 2u) << leader.out;
    EXPECT_EQ(events[1]["kind"], "authorization_granted");
    EXPECT_NE(events[1]["what"].get<std::string>().find("返修后复测"), std::string::npos);

    const CliResult bad = Cli({"records", "audit", "--result", "pass"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("records audit takes"), std::string::npos) << bad.err;
}

}  // namespace
