// The roster: a good one read whole, every kind of bad one refused with the
// file, the line and the key; the file's guards (mode, kind); PIN hashes; who
// may log in for a variant.

#include "station/people/roster.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "station/people/login_check.h"
#include "station/people/pin_hash.h"
#include "tests/support/temp_dir.h"

namespace {

// One hash for every test: each costs a fraction of a second.
const std::string& Hash1234() {
    static const std::string hash = HashPin("1234");
    return hash;
}

std::string GoodRoster() {
    return "[[person]]\n"
           "badge = \"0001\"\nname = \"王芳\"\nrole = \"operator\"\n"
           "qualified = [\"BCM-A1\", \"BCM-B*\"]\nuntil = 2027-06-30\n"
           "\n[[person]]\n"
           "badge = \"0002\"\nname = \"李强\"\nrole = \"team_leader\"\n"
           "qualified = [\"*\"]\nuntil = 2027-12-31\npin = \"" +
           Hash1234() + "\"\n";
}

class RosterTest : public ::testing::Test {
protected:
    std::string Write(const std::string& text, mode_t mode = 0644) {
        const std::string path = m_dir / "roster.toml";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        chmod(path.c_str(), mode);
        return path;
    }
    bool Load(const std::string& text, Roster& roster, std::string& error, mode_t mode = 0644) {
        return LoadRoster(Write(text, mode), roster, error);
    }

    CTempDir m_dir{"roster"};
};

TEST_F(RosterTest, GoodRosterReadsWhole) {
    Roster r;
    std::string error;
    ASSERT_TRUE(Load(GoodRoster(), r, error)) << error;
    ASSERT_EQ(r.people.size(), 2u);
    EXPECT_EQ(r.sha256.size(), 64u);
    const Person& op = r.people[0];
    EXPECT_EQ(op.badge, "0001");
    EXPECT_EQ(op.name, "王芳");
    EXPECT_EQ(op.role, Role::Operator);
    EXPECT_EQ(op.qualified, (std::vector<std::string>{"BCM-A1", "BCM-B*"}));
    EXPECT_EQ(CalendarDateText(op.until), "2027-06-30");
    EXPECT_TRUE(op.pinHash.empty());
    EXPECT_EQ(op.line, 1);
    EXPECT_EQ(r.people[1].role, Role::TeamLeader);
    EXPECT_EQ(r.people[1].line, 8);
    EXPECT_EQ(FindPerson(r, "0002"), &r.people[1]);
    EXPECT_EQ(FindPerson(r, "0003"), nullptr);
}

// Each bad roster names the line and the key, and says what is wrong.
TEST_F(RosterTest, BadRostersNameLineAndKey) {
    const std::string person =
        "[[person]]\nbadge = \"0001\"\nname = \"A\"\nrole = \"operator\"\n"
        "qualified = [\"V\"]\nuntil = 2027-01-01\n";
    struct Case {
        std::string text;
        std::string expected;  // after "PATH:"
    };
    const Case cases[] = {
        {"", ": person: no [[person]] in the roster"},
        {"person = 3\n", "1: person: must be tables"},
        {"title = \"x\"\n" + person, "1: title: unknown key"},
        {person + "color = \"red\"\n", "7: person[1].color: unknown key"},
        {"[[person]]\nname = \"A\"\nrole = \"operator\"\nqualified = []\nuntil = 2027-01-01\n",
         "1: person[1].badge: missing"},
        {"[[person]]\nbadge = \"\"\n", "2: person[1].badge: must not be empty"},
        {"[[person]]\nbadge = \"00 01\"\n", "2: person[1].badge: must hold no blank"},
        {"[[person]]\nbadge = 17\n", "2: person[1].badge: must be a string"},
        {"[[person]]\nbadge = \"0001\"\nname = \"A\\u0000B\"\n",
         "3: person[1].name: must hold no NUL or control character"},
        {"[[person]]\nbadge = \"0001\"\nname = \"A\\u202eB\"\n",
         "3: person[1].name: must hold no invisible"},
        {"[[person]]\nbadge = \"0001\"\nname = \"A\"\nrole = \"boss\"\n",
         "4: person[1].role: must be \"operator\", \"team_leader\" or \"engineer\""},
        {"[[person]]\nbadge = \"0001\"\nname = \"A\"\nrole = \"operator\"\nqualified = \"V\"\n",
         "5: person[1].qualified: must be a list"},
        {"[[person]]\nbadge = \"0001\"\nname = \"A\"\nrole = \"operator\"\n"
         "qualified = [\"B*X\"]\n",
         "5: person[1].qualified: \"B*X\": '*' may only end a family prefix"},
        {"[[person]]\nbadge = \"0001\"\nname = \"A\"\nrole = \"operator\"\nqualified = [\"V\"]\n"
         "until = \"2027-01-01\"\n",
         "6: person[1].until: must be a date"},
        {"[[person]]\nbadge = \"0001\"\nname = \"A\"\nrole = \"operator\"\nqualified = [\"V\"]\n",
         "1: person[1].until: missing"},
        {"[[person]]\nbadge = \"0001\"\nname = \"A\"\nrole = \"engineer\"\nqualified = [\"V\"]\n"
         "until = 2027-01-01\n",
         "1: person[1].pin: missing: a engineer authorizes with a PIN"},
        {person + "pin = \"1234\"\n", "7: person[1].pin: must be a PIN hash"},
        {person + "pin = \"$argon2id$v=19$m=65536,t=2,p=1$garbage\"\n",
         "7: person[1].pin: must be a PIN hash"},
        {person + person, "8: person[2].badge: badge \"0001\" is already another person's"},
        {"[[person]\n", "1: "},
    };
    for (const Case& c : cases) {
        Roster r;
        std::string error;
        EXPECT_FALSE(Load(c.text, r, error)) << c.text;
        EXPECT_EQ(error.rfind(m_dir / "roster.toml:", 0), 0u) << error;
        EXPECT_NE(error.find(c.expected), std::string::npos) << "roster:\n"
                                                             << c.text << "error: " << error;
    }
}

// A roster others than its owner may write is refused by its mode, as is
// anything but a regular file; owner-only modes are fine.
TEST_F(RosterTest, FileGuards) {
    struct Case {
        mode_t mode;
        std::string expected;  // empty: read
    };
    const Case cases[] = {
        {0644, ""},          {0600, ""},          {0400, ""},
        {0664, "mode 0664"}, {0646, "mode 0646"}, {0666, "mode 0666"},
    };
    for (const Case& c : cases) {
        Roster r;
        std::string error;
        EXPECT_EQ(Load(GoodRoster(), r, error, c.mode), c.expected.empty()) << std::oct << c.mode;
        if (!c.expected.empty()) {
            EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        }
    }
    const std::string fifo = m_dir / "fifo.toml";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Roster r;
    std::string error;
    EXPECT_FALSE(LoadRoster(fifo, r, error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    EXPECT_FALSE(LoadRoster(m_dir / "none.toml", r, error));
    EXPECT_EQ(error.rfind(m_dir / "none.toml: cannot read", 0), 0u) << error;
    std::string big(kMaxRosterBytes + 1, '#');
    EXPECT_FALSE(Load(big, r, error));
    EXPECT_NE(error.find("cannot read the file"), std::string::npos) << error;
}

TEST(PinHash, HashVerifiesItsPinOnly) {
    const std::string& hash = Hash1234();
    EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u);
    EXPECT_TRUE(IsPinHash(hash));
    EXPECT_TRUE(VerifyPin("1234", hash));
    EXPECT_FALSE(VerifyPin("1235", hash));
    EXPECT_FALSE(VerifyPin("", hash));
    // Salted: the same PIN hashes differently each time.
    EXPECT_NE(HashPin("1234"), hash);
    EXPECT_FALSE(VerifyPin("1234", "1234"));
    EXPECT_FALSE(IsPinHash(""));
}

TEST(PinHash, PinsAreFourToTwelveDigits) {
    for (const char* good : {"1234", "000000", "123456789012"})
        EXPECT_EQ(PinProblem(good), "") << good;
    for (const char* bad : {"", "123", "1234567890123", "12a4", "12 34", "１２３４"})
        EXPECT_NE(PinProblem(bad), "") << bad;
}

// Who may log in for a variant, on a given day, and the words of a refusal.
TEST_F(RosterTest, LoginByQualificationAndDate) {
    Roster r;
    std::string error;
    ASSERT_TRUE(Load(GoodRoster(), r, error)) << error;
    const CalendarDate day{2027, 6, 30};
    const CalendarDate after{2027, 7, 1};
    struct Case {
        std::string badge;
        std::string variant;
        CalendarDate today;
        std::string refusal;  // a part of the words; empty: logged in
    };
    const Case cases[] = {
        {"0001", "BCM-A1", day, ""},
        {"0001", "BCM-B7", day, ""},
        {"0001", "BCM-B", day, ""},
        {"0001", "BCM-A12", day, "王芳 (0001) 无此型号的操作资格 BCM-A12"},
        {"0001", "XBCM-B1", day, "not qualified for variant XBCM-B1; qualified: BCM-A1, BCM-B*"},
        {"0001", "BCM-A1", after, "王芳 (0001) 的操作资格已于 2027-06-30 到期"},
        {"0002", "anything", after, ""},
        {"0009", "BCM-A1", day, "拒绝登录: 工牌未登记 0009"},
    };
    for (const Case& c : cases) {
        const LoginCheck check = CheckLogin(r, c.badge, c.variant, c.today);
        EXPECT_EQ(check.ok, c.refusal.empty()) << c.badge << " " << c.variant;
        if (!c.refusal.empty()) {
            EXPECT_EQ(check.words.rfind("拒绝登录: ", 0), 0u) << check.words;
            EXPECT_NE(check.words.find(c.refusal), std::string::npos) << check.words;
        }
    }
}

}  // namespace
