// Measures the scan beside a plain copy of the same file, for each byte layout in which CAD
// systems write their files, and prints a small table.
//
//   brevantix-bench [--size MB] [--runs N] [--dir DIR] [--corpus DIR] [--make PROGRAM] [FILE...]
//
// Without FILE it writes, with brevantix-make-iges (PROGRAM; by default the one beside this
// program), one file per layout into a new folder inside DIR ($TMPDIR, else /tmp): sequence
// numbers with leading zeros and CR LF line ends, with blanks and CR LF, with leading zeros and
// LF alone, and the real IGES files of the corpus folder repeated with CR LF. Each file is SIZE
// megabytes (default 200), measured, then deleted; the folder goes at the end. With FILE it
// measures those files instead and leaves them in place.
//
// For each file, after one unmeasured copy and scan that warm the page cache, the plain copy and
// the scan alternate (copy, scan, copy, scan, ...) N times (default 3). The table shows the
// medians of their throughputs (MB = 10^6 bytes), the median of the ratios scan / copy (each scan
// against the copy just before it) with their range, the largest peaks of resident memory, and
// the scan's error total.
//
// Each measurement runs in a process of its own, this program started again as
// `brevantix-bench --measure copy|scan FILE`: it times its own work and reads its peak resident
// memory (VmHWM) when done, so the peak is that of the measured work in a fresh process, with
// nothing of this program or of the generator in it.
//
// The plain copy reads the file in pieces of 1 MB, writes the same bytes to a new file beside
// it, and deletes that. The scan is ScanIgesFile with its mended copy, as the console checker
// runs it; when the file has faults the scan keeps its copy, which is then deleted within the
// measured time, as the plain copy's is. Faults are allowed (a file of concatenated real files
// has some); a scan that stops before the end of the file fails the measurement.

#include "engine/scan.h"
#include "report/problem_text.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

const char kUsage[] =
    "usage: %s [--size MB] [--runs N] [--dir DIR] [--corpus DIR] [--make PROGRAM] [FILE...]\n";

volatile std::sig_atomic_t g_interrupted = 0;

void OnInterrupt(int)
{
    g_interrupted = 1;
}

// The process's peak resident memory in kB, from /proc/self/status; 0 when unknown.
long PeakResidentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            long kb = 0;
            const char* digits = line.c_str() + 6;
            while (*digits == ' ' || *digits == '\t')
                ++digits;
            std::from_chars(digits, line.c_str() + line.size(), kb);
            return kb;
        }
    }
    return 0;
}

// Reads the file and writes the same bytes to a new file beside it, then deletes that file.
bool PlainCopy(const std::string& path)
{
    const std::string target = path + ".plain-copy";
    const int in = ::open(path.c_str(), O_RDONLY);
    if (in < 0) {
        std::perror(path.c_str());
        return false;
    }
    const int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out < 0) {
        std::perror(target.c_str());
        ::close(in);
        return false;
    }
    const std::size_t size = 1 << 20;
    const auto buffer = std::make_unique<char[]>(size);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buffer.get(), size);
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (::write(out, buffer.get(), static_cast<std::size_t>(n)) != n) {
            ok = false;
            break;
        }
    }
    ::close(in);
    ok = ::close(out) == 0 && ok;
    ok = ::unlink(target.c_str()) == 0 && ok;
    if (!ok)
        std::perror(target.c_str());
    return ok;
}

// The words of the neutral language, for the failures told on stderr.
const report::TextLookup& Neutral()
{
    static const report::TextLookup texts = report::TableOf(ui_text::Language::Neutral);
    return texts;
}

// Scans the file as the console checker does; a copy kept for faults is deleted. `faults`
// receives the error total.
bool Scan(const std::string& path, long& faults)
{
    engine::AnalysisState state;
    const engine::ScanOutcome outcome = engine::ScanIgesFile(path, state);
    if (!outcome.Result) {
        std::fprintf(stderr, "%s: the scan failed: %s\n", path.c_str(),
                     report::ProblemText(outcome.Problem, Neutral()).c_str());
        return false;
    }
    if (outcome.Result->StoppedAtLine != 0) {
        std::fprintf(stderr, "%s:%u: the scan stopped: %s\n", path.c_str(),
                     outcome.Result->StoppedAtLine,
                     report::ProblemText(outcome.Result->Stop, Neutral()).c_str());
        return false;
    }
    if (outcome.Fate == engine::CopyFate::Kept && ::unlink(outcome.CopyPath.c_str()) != 0) {
        std::perror(outcome.CopyPath.c_str());
        return false;
    }
    faults = state.ErrorTotal();
    return true;
}

// The worker: does one measurement and prints "SECONDS PEAK_KB FAULTS".
int Measure(std::string_view kind, const std::string& path)
{
    long faults = 0;
    const auto start = std::chrono::steady_clock::now();
    const bool ok = kind == "scan" ? Scan(path, faults) : PlainCopy(path);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!ok)
        return 1;
    std::printf("%.6f %ld %ld\n", seconds, PeakResidentKb(), faults);
    return 0;
}

struct Options
{
    long SizeMb = 200;
    int Runs = 3;
    std::string Dir;
    std::string Corpus = BREVANTIX_CORPUS_DIR;
    std::string Make;
    std::vector<std::string> Files;
};

struct Layout
{
    std::string Name;
    std::vector<std::string> MakeOptions; // for brevantix-make-iges; empty for a given file
    std::string File;
};

struct Sample
{
    double Seconds = 0;
    long PeakKb = 0;
    long Faults = 0;
};

struct Row
{
    std::string Name;
    std::string Skipped; // why the layout was not measured, when it was not
    double Megabytes = 0;
    std::vector<double> CopyRates;
    std::vector<double> ScanRates;
    std::vector<double> Ratios;
    long CopyPeakKb = 0;
    long ScanPeakKb = 0;
    long Faults = 0;
};

// Runs a program, its standard output captured in `output`. True when it exited with 0.
bool Run(const std::vector<std::string>& args, std::string& output)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        std::perror("pipe");
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    std::vector<char*> argv;
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (spawned != 0) {
        ::close(pipeEnds[0]);
        std::fprintf(stderr, "cannot start %s: %s\n", argv[0], std::strerror(spawned));
        return false;
    }
    output.clear();
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (n > 0)
            output.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    ::close(pipeEnds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::optional<Sample> MeasureInChild(const std::string& self, const char* kind,
                                     const std::string& file)
{
    std::string output;
    if (!Run({self, "--measure", kind, file}, output))
        return std::nullopt;
    Sample sample;
    if (std::sscanf(output.c_str(), "%lf %ld %ld", &sample.Seconds, &sample.PeakKb,
                    &sample.Faults) != 3 ||
        sample.Seconds <= 0)
        return std::nullopt;
    return sample;
}

// Measures one file into `row`; false when a measurement failed.
bool MeasureFile(const std::string& self, const std::string& file, int runs, Row& row)
{
    struct stat info
    {
    };
    if (::stat(file.c_str(), &info) != 0) {
        std::perror(file.c_str());
        return false;
    }
    row.Megabytes = static_cast<double>(info.st_size) / 1e6;
    // A file just written would be written back to the disk half a minute later, in the middle
    // of the measurements: have that done now.
    if (const int fd = ::open(file.c_str(), O_RDONLY); fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    // Warm-up: the page cache, the program's own pages, the file system's free blocks.
    if (!MeasureInChild(self, "copy", file) || !MeasureInChild(self, "scan", file))
        return false;
    for (int run = 0; run < runs && !g_interrupted; ++run) {
        const auto copy = MeasureInChild(self, "copy", file);
        const auto scan = copy ? MeasureInChild(self, "scan", file) : std::nullopt;
        if (!copy || !scan)
            return false;
        std::fprintf(stderr, "%s, run %d: copy %.3f s, scan %.3f s\n", row.Name.c_str(), run + 1,
                     copy->Seconds, scan->Seconds);
        row.CopyRates.push_back(row.Megabytes / copy->Seconds);
        row.ScanRates.push_back(row.Megabytes / scan->Seconds);
        row.Ratios.push_back(copy->Seconds / scan->Seconds);
        row.CopyPeakKb = std::max(row.CopyPeakKb, copy->PeakKb);
        row.ScanPeakKb = std::max(row.ScanPeakKb, scan->PeakKb);
        row.Faults = scan->Faults;
    }
    return !g_interrupted;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    if (!(in >> one >> five >> fifteen))
        return "unknown";
    return one + " " + five + " " + fifteen;
}

void PrintTable(const std::vector<Row>& rows)
{
    std::printf("%-18s %8s %10s %10s %18s %13s %13s %7s\n", "layout", "MB", "copy MB/s",
                "scan MB/s", "scan/copy (range)", "scan peak MB", "copy peak MB", "faults");
    for (const Row& row : rows) {
        if (!row.Skipped.empty()) {
            std::printf("%-18s %s\n", row.Name.c_str(), row.Skipped.c_str());
            continue;
        }
        if (row.Ratios.empty()) {
            std::printf("%-18s failed\n", row.Name.c_str());
            continue;
        }
        char ratio[40];
        std::snprintf(ratio, sizeof ratio, "%.2f (%.2f-%.2f)", Median(row.Ratios),
                      *std::min_element(row.Ratios.begin(), row.Ratios.end()),
                      *std::max_element(row.Ratios.begin(), row.Ratios.end()));
        std::printf("%-18s %8.1f %10.0f %10.0f %18s %13.1f %13.1f %7ld\n", row.Name.c_str(),
                    row.Megabytes, Median(row.CopyRates), Median(row.ScanRates), ratio,
                    static_cast<double>(row.ScanPeakKb) / 1024,
                    static_cast<double>(row.CopyPeakKb) / 1024, row.Faults);
    }
}

bool ParseNumber(const char* text, long& value, long least)
{
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, value);
    return error == std::errc{} && stop == end && value >= least;
}

// Reads the options; nullopt (after a message) on a usage error.
std::optional<Options> ParseOptions(int argc, char** argv)
{
    Options options;
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp)
        options.Dir = tmp;
    else
        options.Dir = "/tmp";
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        long number = 0;
        if (option.size() < 2 || option.substr(0, 2) != "--") {
            options.Files.emplace_back(option);
            continue;
        }
        if (!value) {
            std::fprintf(stderr, "%s: %s needs a value\n", argv[0], argv[i]);
            return std::nullopt;
        }
        ++i;
        if (option == "--size" && ParseNumber(value, number, 1))
            options.SizeMb = number;
        else if (option == "--runs" && ParseNumber(value, number, 1) && number <= 1000)
            options.Runs = static_cast<int>(number);
        else if (option == "--dir")
            options.Dir = value;
        else if (option == "--corpus")
            options.Corpus = value;
        else if (option == "--make")
            options.Make = value;
        else {
            std::fprintf(stderr, "%s: unknown option or value: %s %s\n", argv[0], argv[i - 1],
                         value);
            return std::nullopt;
        }
    }
    return options;
}

bool HasIgesFiles(const std::string& folder)
{
    std::error_code error;
    for (fs::directory_iterator it(folder, error), last; !error && it != last;
         it.increment(error)) {
        std::string extension = it->path().extension().string();
        for (char& c : extension)
            c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        if (extension == ".igs" || extension == ".iges")
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string_view(argv[1]) == "--measure" &&
        (std::string_view(argv[2]) == "copy" || std::string_view(argv[2]) == "scan"))
        return Measure(argv[2], argv[3]);

    const auto options = ParseOptions(argc, argv);
    if (!options) {
        std::fprintf(stderr, kUsage, argv[0]);
        return 64;
    }
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (error) {
        std::fprintf(stderr, "%s: cannot find its own program file: %s\n", argv[0],
                     error.message().c_str());
        return 1;
    }
    const std::string make = options->Make.empty()
                                 ? (self.parent_path() / "brevantix-make-iges").string()
                                 : options->Make;

    // Interrupted, the measuring child ends and the files are still deleted.
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);

    std::vector<Layout> layouts;
    fs::path folder;
    if (options->Files.empty()) {
        std::string pattern = (fs::path(options->Dir) / "brevantix-bench.XXXXXX").string();
        if (!::mkdtemp(pattern.data())) {
            std::perror(pattern.c_str());
            return 1;
        }
        folder = pattern;
        layouts = {{"zeros, CR LF", {"--numbers", "zeros", "--line-ends", "crlf"}, {}},
                   {"blanks, CR LF", {"--numbers", "blanks", "--line-ends", "crlf"}, {}},
                   {"zeros, LF", {"--numbers", "zeros", "--line-ends", "lf"}, {}},
                   {"real files, CR LF", {"--from-corpus", options->Corpus}, {}}};
        const char* names[] = {"zeros-crlf.igs", "blanks-crlf.igs", "zeros-lf.igs",
                               "real-crlf.igs"};
        for (std::size_t i = 0; i < layouts.size(); ++i)
            layouts[i].File = (folder / names[i]).string();
    } else {
        for (const auto& file : options->Files)
            layouts.push_back({fs::path(file).filename().string(), {}, file});
    }

    std::printf("brevantix-bench: %d runs per file, copy and scan alternating; load average %s\n",
                options->Runs, LoadAverage().c_str());
    std::fflush(stdout);
    std::vector<Row> rows;
    bool failed = false;
    for (const Layout& layout : layouts) {
        if (g_interrupted)
            break;
        Row row;
        row.Name = layout.Name;
        const bool generated = !layout.MakeOptions.empty();
        if (generated && layout.MakeOptions.front() == "--from-corpus" &&
            !HasIgesFiles(options->Corpus)) {
            row.Skipped = "skipped: no IGES files in " + options->Corpus;
            rows.push_back(row);
            continue;
        }
        if (generated) {
            std::vector<std::string> args = {make, layout.File, std::to_string(options->SizeMb)};
            args.insert(args.end(), layout.MakeOptions.begin(), layout.MakeOptions.end());
            std::string output;
            if (!Run(args, output)) {
                std::fprintf(stderr, "%s: the generator failed for %s\n", argv[0],
                             layout.Name.c_str());
                failed = true;
                rows.push_back(row);
                continue;
            }
            std::fprintf(stderr, "%s", output.c_str());
        }
        if (!MeasureFile(self.string(), layout.File, options->Runs, row) && !g_interrupted) {
            std::fprintf(stderr, "%s: a measurement of %s failed\n", argv[0], layout.File.c_str());
            failed = true;
        }
        if (g_interrupted)
            row.Skipped = "interrupted";
        if (generated)
            fs::remove(layout.File, error);
        rows.push_back(row);
    }
    if (!folder.empty())
        fs::remove_all(folder, error);

    PrintTable(rows);
    std::printf("load average at the end %s\n", LoadAverage().c_str());
    if (g_interrupted)
        return 130;
    return failed ? 1 : 0;
}
