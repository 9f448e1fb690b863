#pragma once
// A vornak-boxsim process per slot, for the benchmarks that run boxes at the
// line's baud rate beside the station (VORNAK_BOXSIM_PATH names the binary).

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

// How long a box process may take to make its port.
inline constexpr auto kBenchBoxStartWait = std::chrono::seconds(10);

// A vornak-boxsim serving `portDir`/COM<com> with `options` after its port
// (`--serial S`, `--throttle BAUD`, ...); returns once the port is there (or
// the wait ran out), its output thrown away.
inline pid_t StartBenchBox(const std::filesystem::path& portDir, int com,
                           const std::vector<std::string>& options) {
    const std::string comText = std::to_string(com);
    std::vector<std::string> args = {"vornak-boxsim", "--port-dir", portDir.string(), "--com",
                                     comText};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execv(VORNAK_BOXSIM_PATH, argv.data());
        _exit(127);
    }
    const auto end = std::chrono::steady_clock::now() + kBenchBoxStartWait;
    while (!std::filesystem::exists(portDir / ("COM" + comText)) &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return pid;
}

inline void StopBenchBox(pid_t pid) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}
