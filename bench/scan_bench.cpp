// Measures, in one run and on the same file, the scan's throughput beside a plain copy of the
// file (reading it and writing the same bytes to a new file, which the scan also does with its
// mended copy), and the scan's peak memory.
//
//   brevantix-bench FILE [--runs N]
//
// Each measurement runs in a child process, so that its peak resident memory is its own. The
// file should be sound (as brevantix-make-iges writes it), so that the scan deletes its copy.

#include "engine/scan.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Measure
{
    double seconds = 0;
    long peakKb = 0;
    bool ok = false;
};

// Reads the file and writes the same bytes to a new file beside it, then deletes that file.
int PlainCopy(const std::string& path)
{
    const std::string target = path + ".plain-copy";
    const int in = ::open(path.c_str(), O_RDONLY);
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (in < 0 || out < 0)
        return 1;
    const std::size_t size = 1 << 20;
    const auto buffer = std::make_unique<char[]>(size);
    for (;;) {
        const ssize_t n = ::read(in, buffer.get(), size);
        if (n < 0)
            return 1;
        if (n == 0)
            break;
        if (::write(out, buffer.get(), static_cast<std::size_t>(n)) != n)
            return 1;
    }
    ::close(in);
    if (::close(out) != 0)
        return 1;
    return ::unlink(target.c_str()) == 0 ? 0 : 1;
}

int Scan(const std::string& path)
{
    engine::AnalysisState state;
    const auto outcome = engine::ScanIgesFile(path, state);
    if (!outcome.Result || state.ErrorTotal() != 0) {
        std::fprintf(stderr, "the scan found %d faults (%s): use a sound file\n",
                     state.ErrorTotal(), outcome.Failure.c_str());
        return 1;
    }
    return 0;
}

Measure InChild(int (*work)(const std::string&), const std::string& path)
{
    Measure m;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(work(path));
    int status = 0;
    struct rusage usage
    {
    };
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child)
        return m;
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.peakKb = usage.ru_maxrss;
    m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return m;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [--runs N]\n", argv[0]);
        return 64;
    }
    const std::string path = argv[1];
    int runs = 5;
    if (argc >= 4 && std::strcmp(argv[2], "--runs") == 0)
        std::from_chars(argv[3], argv[3] + std::strlen(argv[3]), runs);
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) != 0) {
        std::perror(path.c_str());
        return 1;
    }
    const double megabytes = static_cast<double>(info.st_size) / 1e6;

    // Warm the page cache, then alternate the two so that both see the same machine state.
    PlainCopy(path);
    std::vector<double> copyTimes;
    std::vector<double> scanTimes;
    long scanPeak = 0;
    long copyPeak = 0;
    for (int run = 0; run < runs; ++run) {
        const Measure copy = InChild(PlainCopy, path);
        const Measure scan = InChild(Scan, path);
        if (!copy.ok || !scan.ok) {
            std::fprintf(stderr, "a measurement failed\n");
            return 1;
        }
        copyTimes.push_back(copy.seconds);
        scanTimes.push_back(scan.seconds);
        copyPeak = std::max(copyPeak, copy.peakKb);
        scanPeak = std::max(scanPeak, scan.peakKb);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double copyRate = megabytes / median(copyTimes);
    const double scanRate = megabytes / median(scanTimes);
    std::printf("file           %.1f MB, %d runs (median)\n", megabytes, runs);
    std::printf("plain copy     %8.1f MB/s   peak memory %6.1f MB\n", copyRate,
                static_cast<double>(copyPeak) / 1024);
    std::printf("scan           %8.1f MB/s   peak memory %6.1f MB\n", scanRate,
                static_cast<double>(scanPeak) / 1024);
    std::printf("scan / copy    %8.2f\n", scanRate / copyRate);
    return 0;
}
