// Roster files of any content: the reader either refuses with a message
// naming the file or accepts a roster that keeps its own promises (badges
// present, once each and without blanks; names present; team leaders and
// engineers with a PIN hash; '*' only at the end of a qualification).
#include <stdlib.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "station/people/roster.h"

namespace {

std::string ScratchFolder() {
    char dir[] = "/tmp/vornak-fuzz-roster.XXXXXX";
    if (mkdtemp(dir) == nullptr)
        std::abort();
    return dir;
}

void CheckAccepted(const Roster& r, const std::string& path) {
    if (r.path != path || r.sha256.size() != 64 || r.people.empty())
        std::abort();
    std::set<std::string> badges;
    for (const Person& p : r.people) {
        if (p.badge.empty() || p.name.empty() || !badges.insert(p.badge).second ||
            p.badge.find(' ') != std::string::npos)
            std::abort();
        if (p.role != Role::Operator && p.pinHash.empty())
            std::abort();
        for (const std::string& q : p.qualified) {
            const std::size_t star = q.find('*');
            if (q.empty() || (star != std::string::npos && star + 1 != q.size()))
                std::abort();
        }
        if (FindPerson(r, p.badge) != &p)
            std::abort();
        (void)QualifiedFor(p, "BCM-A1");
        (void)CalendarDateText(p.until);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = ScratchFolder() + "/roster.toml";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0)
        std::abort();
    chmod(path.c_str(), 0600);

    Roster roster;
    std::string error;
    if (LoadRoster(path, roster, error))
        CheckAccepted(roster, path);
    else if (error.rfind(path, 0) != 0)
        std::abort();  // every refusal names the file first
    return 0;
}
