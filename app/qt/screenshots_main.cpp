// vornak-screenshots: takes the documentation pictures of the main window
// (screenshot_tour.h) against whatever box the ports lead to, then, given a
// recipe and a slots file of four slots, the station window's, and given a
// slots file of eight, that window too; then ends.
// Usage: vornak-screenshots PREFIX [RECIPE SLOTS_FILE [SLOTS_FILE_8]]

#include <QApplication>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <functional>
#include <memory>

#include "app/qt/app_icons.h"
#include "app/qt/screenshot_tour.h"
#include "app/qt/station_launch.h"
#include "app/qt/station_window.h"
#include "app/qt/vornak_window.h"
#include "res/resource.h"

// Exit status for a wrong command line.
constexpr int kExitUsage = 2;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Qt has taken its own options out of argv; what remains is ours.
    if (argc != 2 && argc != 4 && argc != 5) {
        std::fputs("usage: vornak-screenshots PREFIX [RECIPE SLOTS_FILE [SLOTS_FILE_8]]\n", stderr);
        return kExitUsage;
    }
    // As the tool itself runs: UTF-8 texts, file names in the locale's set.
    std::setlocale(LC_ALL, "");
    app.setWindowIcon(LoadResIcon(IDR_MAINFRAME));
    const QString prefix = QString::fromLocal8Bit(argv[1]);
    CVornakWindow window;
    std::unique_ptr<CStationWindow> station;
    std::function<void()> done;
    if (argc >= 4) {
        StationLaunch launch;
        launch.recipePath = argv[2];
        launch.slotsFile = argv[3];
        std::function<void()> eight;
        if (argc == 5) {
            StationLaunch eightSlots = launch;
            eightSlots.slotsFile = argv[4];
            // From the event loop: the call comes from the four-slot
            // window's own timer, and that window goes first (its slots
            // stop, the eight take over their ports).
            eight = [&station, eightSlots, prefix] {
                QTimer::singleShot(0, QCoreApplication::instance(), [&station, eightSlots, prefix] {
                    station.reset();
                    std::string error;
                    station.reset(MakeStationWindow(eightSlots, error));
                    if (!station) {
                        std::fprintf(stderr, "vornak-screenshots: %s\n", error.c_str());
                        QApplication::exit(kExitUsage);
                        return;
                    }
                    StartEightSlotShot(*station, prefix);
                });
            };
        }
        done = [&window, &station, launch, prefix, eight] {
            window.hide();
            std::string error;
            station.reset(MakeStationWindow(launch, error));
            if (!station) {
                std::fprintf(stderr, "vornak-screenshots: %s\n", error.c_str());
                QApplication::exit(kExitUsage);
                return;
            }
            StartStationShot(*station, prefix, eight);
        };
    }
    StartScreenshotTour(window, prefix, done);
    const int status = app.exec();
    station.reset();  // stops its slots before the application object goes
    return status;
}
