// Runs a command N times and prints the best wall time (seconds), the
// largest peak resident set (KiB) and the least processor time (user and
// system, seconds) of its process tree:
//     measure N command [args...]
// Standard input of each run is the file named by $MEASURE_STDIN when set.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: measure N command [args...]\n");
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    double best = 1e9;
    double leastCpu = 1e9;
    long peak = 0;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            if (const char* in = std::getenv("MEASURE_STDIN")) {
                const int fd = open(in, O_RDONLY);
                dup2(fd, 0);
                close(fd);
            }
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            execvp(argv[2], argv + 2);
            _exit(127);
        }
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (seconds < best) best = seconds;
        if (usage.ru_maxrss > peak) peak = usage.ru_maxrss;
        const auto inSeconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
        const double cpu = inSeconds(usage.ru_utime) + inSeconds(usage.ru_stime);
        if (cpu < leastCpu) leastCpu = cpu;
        if (!WIFEXITED(status)) {
            std::fprintf(stderr, "run %d did not exit normally\n", i);
            return 1;
        }
    }
    std::printf("%.6f %ld %.6f\n", best, peak, leastCpu);
    return 0;
}
