#include "app/about_dlg.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "dialog/dialog_view.h"
#include "firmware/prg_folder.h"
#include "res/resource.h"
#include "res/version.h"

namespace {
// Room for one formatted version number.
constexpr std::size_t kNumberTextSize = 16;
constexpr char kTesterPackageExtension[] = ".tpg";
constexpr char kStampSeparator[] = "  ";

std::string Format(const char* format, int value) {
    char text[kNumberTextSize];
    std::snprintf(text, sizeof text, format, value);
    return text;
}
}  // namespace

bool CAboutDlg::OnInitDialog(IDialogView& view) {
    view.SetItemText(IDC_TOOL_VERSION, VersionText());
    view.SetItemText(IDC_BUILD_TIME, BuildStampText());
    ListTesterPackages(view);
    return true;
}

std::string CAboutDlg::VersionText() {
    std::string strFmt = Format("%d", kToolVersionMajor);
    std::string strVer = "V" + strFmt + ".";
    strFmt = Format("%.2d", kToolVersionMinor);
    return strVer + strFmt;
}

std::string CAboutDlg::BuildStampText() {
    const std::string strDate = DateInWords(BuildDateText());
    const std::string strTime = BuildTimeText();
    return strTime + kStampSeparator + strDate;
}

std::string CAboutDlg::DateInWords(const std::string& buildDate) {
    static constexpr std::array<const char*, 12> kMonths = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char month[4] = {};
    int day = 0;
    int year = 0;
    int used = 0;
    if (std::sscanf(buildDate.c_str(), "%3s %d %d%n", month, &day, &year, &used) != 3 ||
        static_cast<std::size_t>(used) != buildDate.size() || day < 1 || day > 31)
        return buildDate;
    for (std::size_t m = 0; m < kMonths.size(); ++m) {
        if (std::strcmp(month, kMonths[m]) == 0) {
            char text[64];
            std::snprintf(text, sizeof text, kTextBuildDate, year, static_cast<int>(m + 1), day);
            return text;
        }
    }
    return buildDate;
}

void CAboutDlg::ListTesterPackages(IDialogView& view) {
    FillComboWithPrgEntries(view, IDC_TESTER_PACKAGES, kTesterPackageExtension);
}
