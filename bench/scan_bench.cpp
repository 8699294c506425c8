// Measures the scan beside `cp` and beside a copy made in user space, for each byte layout in
// which CAD systems write their files and for single real files, and the console checker on a
// batch of real files beside `cat`; prints the tables in Markdown.
//
//   brevantix-bench [--size MB] [--runs N] [--dir DIR] [--corpus DIR] [--make PROGRAM]
//                   [--check PROGRAM] [--parts LIST] [--singles N] [--batch-copies N]
//                   [--min-time SECONDS] [--entity-checks on|off] [FILE...]
//
// With --entity-checks off, every scan and checker run leaves the checks inside entities out
// (ScanOptions::EntityChecks, brevantix-check --no-entity-checks), to compare the two.
//
// Without FILE it measures, in a new folder inside DIR ($TMPDIR, else /tmp) that goes at the end,
// the parts that LIST names (default "layouts,singles,batch,repair"):
//   layouts  one file per layout, written by brevantix-make-iges (PROGRAM; by default the one
//            beside this program), SIZE megabytes each (default 200): sequence numbers with
//            leading zeros and CR LF line ends, with blanks and CR LF, with leading zeros and LF
//            alone, and the real IGES files of the corpus folder repeated with CR LF;
//   singles  real files of the corpus folder, each measured on its own: the N largest (default
//            5), the one of median size and the smallest of more than 1000 bytes, each copied
//            into the folder first (the scan writes its copy beside the file);
//   batch    every IGES file of the corpus folder copied N times (default 50) into the folder,
//            checked by one `brevantix-check --jobs 2 --quiet` run (the program beside this one's
//            folder, or --check), with and without --no-copy, against `cat` of the same files;
//   repair   the scan with --repair beside the scan without it, on files whose lines stand out
//            of place: a file of SIZE megabytes (leading zeros, CR LF) with 233 pairs of P lines
//            swapped and its last G line moved after its first D line, and the real files of the
//            singles, each with the two P lines in its middle swapped. The repair then places
//            the lines.
// With FILE it measures those files instead, as single files, and leaves them in place.
//
// For each file four measurements alternate N times (default 3): `cp` (the system's program,
// run as a process; the copy deleted), a copy in user space (the file read in pieces of 2 MB
// and the same bytes written to a new file, which is deleted), the scan as the console checker
// runs it (ScanIgesFile with its mended copy; a copy it keeps for faults is deleted after the
// timing), and the scan without a copy (--no-copy). Every measurement repeats its work until it has
// lasted SECONDS (default 0.2; a small file is too quick to time once) and reports the time per
// run: the number of runs is found before the measured rounds, which then all do the same work;
// each run takes its large buffers from the system afresh, as one in a fresh process does. `cp`
// copies its repeats in one process, from hard links to the file in a folder of their own. The
// table shows the medians of the throughputs (MB = 10^6 bytes), the medians and ranges of the
// ratios scan / cp and scan / user copy (each against the measurement of the same round), the time
// and CPU time of one run (median), the peak resident memory of each measurement beside the
// allowance of 16 MB plus 32 bytes per Directory Entry, the scan's error total and the load
// average before and after each row.
//
// Each measurement runs in a process of its own, this program started again as
//   brevantix-bench --measure KIND PATH [RUNS [PROGRAM]]
// KIND being cp, copy, scan, scan-repair, scan-no-copy, check, check-no-copy or cat. It times its
// own work and prints "SECONDS_PER_RUN CPU_SECONDS_PER_RUN PEAK_KB FAULTS ENTRIES": the CPU time is
// that of all threads of the work (on a busy machine it grows less than the time that passes), the
// peak its own VmHWM (copy, scan) or that of the program it ran (cp, the checker, cat), with
// nothing of this program or of the generator in it. For check and cat PATH is a folder, FAULTS the
// number of mended copies the checker kept (deleted after the timing).

#include "engine/scan/scan.h"
#include "report/problem_text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <memory>
#include <optional>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char kUsage[] =
    "usage: %s [--size MB] [--runs N] [--dir DIR] [--corpus DIR] [--make PROGRAM]\n"
    "       [--check PROGRAM] [--parts layouts,singles,batch,repair] [--singles N]\n"
    "       [--batch-copies N] [--min-time SECONDS] [--entity-checks on|off] [FILE...]\n";

// Set (and inherited by the measuring children) when the entity checks are left out.
constexpr const char* kNoEntityChecks = "BREVANTIX_BENCH_NO_ENTITY_CHECKS";

bool EntityChecksOn()
{
    return std::getenv(kNoEntityChecks) == nullptr;
}

// The user-space copy's piece, the scan's own.
constexpr std::size_t kCopyPiece = engine::kScanPieceSize;
// At most this many runs in one measurement (and hard links for one `cp`).
constexpr long kMostRepeats = 20000;
// The words of the neutral language, for the failures told on stderr.
const report::TextLookup& Neutral()
{
    static const report::TextLookup texts = report::TableOf(ui_text::Language::Neutral);
    return texts;
}

// The memory the scan may take: a fixed part and a part per Directory Entry.
constexpr double kAllowanceBytes = 16.0 * (1 << 20);
constexpr double kAllowancePerEntry = 32.0;

volatile std::sig_atomic_t g_interrupted = 0;

void OnInterrupt(int)
{
    g_interrupted = 1;
}

enum class Kind
{
    Cp,
    Copy,
    Scan,
    ScanNoCopy,
    Check,
    CheckNoCopy,
    Cat,
    ScanRepair,
};

constexpr std::array<const char*, 8> kKindNames = {"cp",    "copy",          "scan", "scan-no-copy",
                                                   "check", "check-no-copy", "cat",  "scan-repair"};

std::optional<Kind> KindNamed(std::string_view name)
{
    for (std::size_t i = 0; i < kKindNames.size(); ++i)
        if (name == kKindNames[i])
            return static_cast<Kind>(i);
    return std::nullopt;
}

const char* NameOf(Kind kind)
{
    return kKindNames[static_cast<std::size_t>(kind)];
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

bool IsIgesName(const fs::path& path)
{
    std::string extension = path.extension().string();
    for (char& c : extension)
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return extension == ".igs" || extension == ".iges";
}

// The IGES files (*.igs, *.iges) of a folder, with the files of its sub-folders when `deep`, in
// name order.
std::vector<fs::path> IgesFiles(const fs::path& folder, bool deep)
{
    std::vector<fs::path> files;
    std::error_code error;
    const auto take = [&](const fs::directory_entry& entry) {
        std::error_code ignored;
        if (IsIgesName(entry.path()) && entry.is_regular_file(ignored))
            files.push_back(entry.path());
    };
    if (deep) {
        for (fs::recursive_directory_iterator it(folder, error), last; !error && it != last;
             it.increment(error))
            take(*it);
    } else {
        for (fs::directory_iterator it(folder, error), last; !error && it != last;
             it.increment(error))
            take(*it);
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Starts a program (looked up in PATH when its name has no slash), its standard output going to
// `output` (or to /dev/null when -1); `close` (when not -1) is closed in the child. The child's
// id, or -1 after a message.
pid_t Start(const std::vector<std::string>& args, int output, int close)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output >= 0) {
        posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, output);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    if (close >= 0)
        posix_spawn_file_actions_addclose(&actions, close);
    std::vector<char*> argv;
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", argv[0], std::strerror(spawned));
        return -1;
    }
    return child;
}

// Waits for a child; its exit status (-1 when it did not exit, e.g. killed) and, when asked,
// its resource use.
int Wait(pid_t child, rusage* usage = nullptr)
{
    int status = 0;
    rusage ignored{};
    while (::wait4(child, &status, 0, usage ? usage : &ignored) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a program, its standard output captured in `output`. True when it exited with 0.
bool Run(const std::vector<std::string>& args, std::string& output)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        std::perror("pipe");
        return false;
    }
    const pid_t child = Start(args, pipeEnds[1], pipeEnds[0]);
    ::close(pipeEnds[1]);
    if (child < 0) {
        ::close(pipeEnds[0]);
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
    return Wait(child) == 0;
}

// Flushes a file just written to the disk, so that its writing back does not fall in the middle
// of the measurements.
void WriteBack(const fs::path& file)
{
    if (const int fd = ::open(file.c_str(), O_RDONLY); fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

double CpuSecondsOf(const rusage& usage)
{
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The CPU time of this process so far, all its threads (those ended too).
double OwnCpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return CpuSecondsOf(usage);
}

// One measurement's result.
struct Sample
{
    double Seconds = 0;    // per run
    double CpuSeconds = 0; // per run: user and system time of every thread of the work
    long PeakKb = 0;
    long Faults = 0;
    long Entries = 0; // Directory Entries (D lines / 2), for the scans
};

// `cp` of the file `runs` times in one process (from hard links to it when more than once), the
// copies deleted within the timing.
bool MeasureCp(const std::string& path, long runs, Sample& sample)
{
    const fs::path work = path + ".cp-work";
    const fs::path from = work / "from";
    const fs::path to = work / "to";
    std::error_code error;
    fs::remove_all(work, error);
    fs::create_directories(from, error);
    if (!error)
        fs::create_directories(to, error);
    if (error) {
        std::fprintf(stderr, "%s: %s\n", work.c_str(), error.message().c_str());
        return false;
    }
    std::vector<std::string> args = {"cp", "--"};
    std::vector<fs::path> copies;
    if (runs == 1) {
        args.push_back(path);
        copies.push_back(to / fs::path(path).filename());
    } else {
        for (long i = 0; i < runs && !error; ++i) {
            const std::string name = std::to_string(i);
            fs::create_hard_link(path, from / name, error);
            args.push_back((from / name).string());
            copies.push_back(to / name);
        }
    }
    args.push_back(to.string() + "/");
    bool ok = !error;
    if (!ok)
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.message().c_str());
    rusage usage{};
    const auto start = Clock::now();
    if (ok) {
        const pid_t child = Start(args, -1, -1);
        ok = child > 0 && Wait(child, &usage) == 0;
        for (const auto& copy : copies)
            ok = ::unlink(copy.c_str()) == 0 && ok;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    fs::remove_all(work, error);
    if (!ok) {
        std::fprintf(stderr, "%s: cp failed\n", path.c_str());
        return false;
    }
    sample.Seconds = seconds / static_cast<double>(runs);
    sample.CpuSeconds = CpuSecondsOf(usage) / static_cast<double>(runs);
    sample.PeakKb = usage.ru_maxrss;
    return true;
}

// Reads the file in pieces and writes the same bytes to a new file beside it, then deletes
// that file; `runs` times.
bool UserCopy(const std::string& path, long runs)
{
    const std::string target = path + ".user-copy";
    for (long run = 0; run < runs; ++run) {
        // A buffer of each run's own, as a copying program has.
        const auto buffer = std::make_unique_for_overwrite<char[]>(kCopyPiece);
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
        bool ok = true;
        for (;;) {
            const ssize_t n = ::read(in, buffer.get(), kCopyPiece);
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
        if (!ok) {
            std::perror(target.c_str());
            return false;
        }
    }
    return true;
}

// Scans the file `runs` times as the console checker does, with its mended copy or without, and
// gives the time per run. A copy kept for faults is deleted after each run, outside the timing:
// the scan leaves it (synced), and deleting a file already on the disk costs the file system
// more than deleting one that is only in the page cache. The error total and the entries are
// those of the last run. With `repair`, the copy is the repaired one (--repair).
bool Scan(const std::string& path, long runs, bool writeCopy, bool repair, Sample& sample)
{
    Clock::duration spent{};
    double cpu = 0;
    for (long run = 0; run < runs; ++run) {
        engine::AnalysisState state;
        engine::ScanOptions options;
        options.WriteCopy = writeCopy;
        options.Repair = repair;
        options.EntityChecks = EntityChecksOn();
        const double cpuStart = OwnCpuSeconds();
        const auto start = Clock::now();
        const engine::ScanOutcome outcome = engine::ScanIgesFile(path, state, options);
        spent += Clock::now() - start;
        cpu += OwnCpuSeconds() - cpuStart;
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
        sample.Faults = state.ErrorTotal();
        sample.Entries = outcome.Result->DLineCount / 2;
    }
    sample.Seconds = std::chrono::duration<double>(spent).count() / static_cast<double>(runs);
    sample.CpuSeconds = cpu / static_cast<double>(runs);
    return true;
}

// The checker (with or without its copies) or `cat` over every IGES file below `folder`, in one
// process. The checker's mended copies are deleted after the timing and counted as faults.
bool MeasureBatch(Kind kind, const std::string& folder, const std::string& program, Sample& sample)
{
    const std::vector<fs::path> files = IgesFiles(folder, true);
    if (files.empty()) {
        std::fprintf(stderr, "%s: no IGES files\n", folder.c_str());
        return false;
    }
    std::vector<std::string> args;
    if (kind == Kind::Cat) {
        args = {"cat", "--"};
    } else {
        args = {program, "--jobs", "2", "--quiet"};
        if (kind == Kind::CheckNoCopy)
            args.push_back("--no-copy");
        if (!EntityChecksOn())
            args.push_back("--no-entity-checks");
        args.push_back("--");
    }
    for (const auto& file : files)
        args.push_back(file.string());
    rusage usage{};
    const auto start = Clock::now();
    const pid_t child = Start(args, -1, -1);
    const int status = child > 0 ? Wait(child, &usage) : -1;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // The checker answers 1 for faults and 2 for a file it could not analyse (the corpus has
    // files that are not IGES at all); anything else is a failure.
    if (kind == Kind::Cat ? status != 0 : status < 0 || status > 2) {
        std::fprintf(stderr, "%s: %s ended with status %d\n", folder.c_str(), args[0].c_str(),
                     status);
        return false;
    }
    long kept = 0;
    for (const auto& file : files) {
        const std::string copy = engine::MendedCopyPath(file.string());
        if (!std::binary_search(files.begin(), files.end(), fs::path(copy)) &&
            ::unlink(copy.c_str()) == 0)
            ++kept;
    }
    sample.Seconds = seconds;
    sample.CpuSeconds = CpuSecondsOf(usage);
    sample.PeakKb = usage.ru_maxrss;
    sample.Faults = kept;
    return true;
}

// The worker: does one measurement and prints "SECONDS_PER_RUN PEAK_KB FAULTS ENTRIES".
int Measure(Kind kind, const std::string& path, long runs, const std::string& program)
{
    Sample sample;
    bool ok = false;
    if (kind == Kind::Cp) {
        ok = MeasureCp(path, runs, sample);
    } else if (kind == Kind::Check || kind == Kind::CheckNoCopy || kind == Kind::Cat) {
        ok = MeasureBatch(kind, path, program, sample);
    } else if (kind == Kind::Copy) {
        const double cpuStart = OwnCpuSeconds();
        const auto start = Clock::now();
        ok = UserCopy(path, runs);
        sample.Seconds =
            std::chrono::duration<double>(Clock::now() - start).count() / static_cast<double>(runs);
        sample.CpuSeconds = (OwnCpuSeconds() - cpuStart) / static_cast<double>(runs);
        sample.PeakKb = PeakResidentKb();
    } else {
        ok = Scan(path, runs, kind != Kind::ScanNoCopy, kind == Kind::ScanRepair, sample);
        sample.PeakKb = PeakResidentKb();
    }
    if (!ok)
        return 1;
    std::printf("%.9f %.9f %ld %ld %ld\n", sample.Seconds, sample.CpuSeconds, sample.PeakKb,
                sample.Faults, sample.Entries);
    return 0;
}

struct Options
{
    long SizeMb = 200;
    int Runs = 3;
    std::string Dir;
    std::string Corpus = BREVANTIX_CORPUS_DIR;
    std::string Make;
    std::string Check = BREVANTIX_CHECK_PROGRAM;
    bool Layouts = true;
    bool Singles = true;
    bool Batch = true;
    bool Repair = true;
    long LargestSingles = 5;
    long BatchCopies = 50;
    double MinSeconds = 0.2;
    std::vector<std::string> Files;
};

// The measurements of one kind on one file or batch, one per round.
struct Series
{
    long Repeats = 1; // runs per measurement
    std::vector<double> Seconds;
    std::vector<double> CpuSeconds;
    long PeakKb = 0;
};

// The kinds measured on a file, in the order they alternate.
constexpr std::array<Kind, 4> kFileKinds = {Kind::Cp, Kind::Copy, Kind::Scan, Kind::ScanNoCopy};
// And on the batch.
constexpr std::array<Kind, 3> kBatchKinds = {Kind::Check, Kind::CheckNoCopy, Kind::Cat};
// And on a file whose lines the repair places.
constexpr std::array<Kind, 2> kRepairKinds = {Kind::Scan, Kind::ScanRepair};

struct Row
{
    std::string Name;
    std::string Skipped; // why the row was not measured, when it was not
    bool Failed = false;
    double Megabytes = 0;
    long Files = 1;
    std::vector<Series> Measured; // by the kinds of the row
    long Faults = 0;
    long Entries = 0;
    std::string LoadBefore;
    std::string LoadAfter;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The load average over the last minute, five and fifteen minutes.
std::string LoadAverage(bool all = false)
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    if (!(in >> one >> five >> fifteen))
        return "unknown";
    return all ? one + " " + five + " " + fifteen : one;
}

std::optional<Sample> MeasureInChild(const std::string& self, Kind kind, const std::string& path,
                                     long runs, const std::string& program = {})
{
    std::string output;
    std::vector<std::string> args = {self, "--measure", NameOf(kind), path, std::to_string(runs)};
    if (!program.empty())
        args.push_back(program);
    if (!Run(args, output))
        return std::nullopt;
    Sample sample;
    if (std::sscanf(output.c_str(), "%lf %lf %ld %ld %ld", &sample.Seconds, &sample.CpuSeconds,
                    &sample.PeakKb, &sample.Faults, &sample.Entries) != 5 ||
        sample.Seconds <= 0)
        return std::nullopt;
    return sample;
}

// The runs per measurement that make one last at least `minSeconds`: tried with one run, then
// with more until the time is reached. Warms the page cache and the program's pages on the way.
std::optional<long> FindRepeats(const std::string& self, Kind kind, const std::string& file,
                                double minSeconds)
{
    long runs = 1;
    for (;;) {
        const auto sample = MeasureInChild(self, kind, file, runs);
        if (!sample)
            return std::nullopt;
        const double total = sample->Seconds * static_cast<double>(runs);
        if (total >= minSeconds || runs >= kMostRepeats || g_interrupted)
            return runs;
        // A quarter more than the estimate, so that the next try reaches the time.
        const double wanted = std::ceil(static_cast<double>(runs) * minSeconds / total * 1.25);
        runs = std::min(kMostRepeats, std::max(runs + 1, static_cast<long>(wanted)));
    }
}

std::string Milliseconds(double seconds)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.3f ms", seconds * 1e3);
    return text;
}

// Measures one file into `row` with each of `kinds` in turn; false when a measurement failed.
template <std::size_t N>
bool MeasureFile(const std::string& self, const std::string& file, const Options& options, Row& row,
                 const std::array<Kind, N>& kinds)
{
    struct stat info
    {
    };
    if (::stat(file.c_str(), &info) != 0) {
        std::perror(file.c_str());
        return false;
    }
    row.Megabytes = static_cast<double>(info.st_size) / 1e6;
    row.LoadBefore = LoadAverage();
    WriteBack(file);
    row.Measured.assign(kinds.size(), {});
    for (std::size_t k = 0; k < kinds.size() && !g_interrupted; ++k) {
        const auto repeats = FindRepeats(self, kinds[k], file, options.MinSeconds);
        if (!repeats)
            return false;
        row.Measured[k].Repeats = *repeats;
    }
    for (int round = 0; round < options.Runs && !g_interrupted; ++round) {
        std::string line = row.Name + ", round " + std::to_string(round + 1) + ":";
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            Series& series = row.Measured[k];
            const auto sample = MeasureInChild(self, kinds[k], file, series.Repeats);
            if (!sample)
                return false;
            series.Seconds.push_back(sample->Seconds);
            series.CpuSeconds.push_back(sample->CpuSeconds);
            series.PeakKb = std::max(series.PeakKb, sample->PeakKb);
            if (kinds[k] == Kind::Scan) {
                row.Faults = sample->Faults;
                row.Entries = sample->Entries;
            }
            line += " " + std::string(NameOf(kinds[k])) + " " + Milliseconds(sample->Seconds);
        }
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    row.LoadAfter = LoadAverage();
    return !g_interrupted;
}

// Measures the batch in `folder` into `row`; false when a measurement failed.
bool MeasureBatchRow(const std::string& self, const std::string& folder, const Options& options,
                     Row& row)
{
    row.LoadBefore = LoadAverage();
    row.Measured.assign(kBatchKinds.size(), {});
    // Warm-up: the page cache, the programs' pages.
    for (const Kind kind : kBatchKinds)
        if (!MeasureInChild(self, kind, folder, 1, options.Check))
            return false;
    for (int round = 0; round < options.Runs && !g_interrupted; ++round) {
        std::string line = row.Name + ", round " + std::to_string(round + 1) + ":";
        for (std::size_t k = 0; k < kBatchKinds.size(); ++k) {
            Series& series = row.Measured[k];
            const auto sample = MeasureInChild(self, kBatchKinds[k], folder, 1, options.Check);
            if (!sample)
                return false;
            series.Seconds.push_back(sample->Seconds);
            series.CpuSeconds.push_back(sample->CpuSeconds);
            series.PeakKb = std::max(series.PeakKb, sample->PeakKb);
            if (kBatchKinds[k] == Kind::Check)
                row.Faults = sample->Faults;
            line += " " + std::string(NameOf(kBatchKinds[k])) + " " + Milliseconds(sample->Seconds);
        }
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    row.LoadAfter = LoadAverage();
    return !g_interrupted;
}

// The median and range of a / b over the rounds, as "0.78 (0.63-0.81)".
std::string Ratio(const Series& a, const Series& b)
{
    std::vector<double> ratios;
    for (std::size_t i = 0; i < a.Seconds.size() && i < b.Seconds.size(); ++i)
        ratios.push_back(a.Seconds[i] / b.Seconds[i]);
    if (ratios.empty())
        return "";
    char text[48];
    std::snprintf(text, sizeof text, "%.2f (%.2f-%.2f)", Median(ratios),
                  *std::min_element(ratios.begin(), ratios.end()),
                  *std::max_element(ratios.begin(), ratios.end()));
    return text;
}

std::string Rate(double amount, const Series& series, const char* format = "%.0f")
{
    char text[32];
    std::snprintf(text, sizeof text, format, amount / Median(series.Seconds));
    return text;
}

// The median of times of one run in milliseconds, with three digits or more.
std::string PerRun(const std::vector<double>& seconds)
{
    const double ms = Median(seconds) * 1e3;
    const int decimals = ms >= 100 ? 0 : ms >= 10 ? 1 : ms >= 1 ? 2 : 3;
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, ms);
    return text;
}

std::string Megabytes(long kb)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", static_cast<double>(kb) / 1024);
    return text;
}

// The rows not measured, and why.
bool PrintSkipped(const Row& row)
{
    if (!row.Skipped.empty()) {
        std::printf("| %s | %s |\n", row.Name.c_str(), row.Skipped.c_str());
        return true;
    }
    if (row.Failed || row.Measured.empty() || row.Measured[0].Seconds.empty()) {
        std::printf("| %s | failed |\n", row.Name.c_str());
        return true;
    }
    return false;
}

void PrintFileTables(const std::vector<Row>& rows)
{
    std::printf(
        "\n| file | MB | cp MB/s | user copy MB/s | scan MB/s | --no-copy MB/s | scan / cp | "
        "scan / user copy | --no-copy / cp | load before, after |\n"
        "|---|---|---|---|---|---|---|---|---|---|\n");
    for (const Row& row : rows) {
        if (PrintSkipped(row))
            continue;
        const auto& s = row.Measured;
        std::printf("| %s | %.*f | %s | %s | %s | %s | %s | %s | %s | %s, %s |\n", row.Name.c_str(),
                    row.Megabytes < 1 ? 3 : 1, row.Megabytes, Rate(row.Megabytes, s[0]).c_str(),
                    Rate(row.Megabytes, s[1]).c_str(), Rate(row.Megabytes, s[2]).c_str(),
                    Rate(row.Megabytes, s[3]).c_str(), Ratio(s[0], s[2]).c_str(),
                    Ratio(s[1], s[2]).c_str(), Ratio(s[0], s[3]).c_str(), row.LoadBefore.c_str(),
                    row.LoadAfter.c_str());
    }
    std::printf(
        "\n| file | ms per run (cp, user copy, scan, --no-copy) | CPU ms per run | runs per "
        "measurement | Directory Entries | allowance MB | scan peak MB | --no-copy peak MB "
        "| user copy peak MB | cp peak MB | faults |\n"
        "|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const Row& row : rows) {
        if (PrintSkipped(row))
            continue;
        const auto& s = row.Measured;
        const auto allowanceKb = static_cast<long>(
            (kAllowanceBytes + kAllowancePerEntry * static_cast<double>(row.Entries)) / 1024);
        std::printf("| %s | %s, %s, %s, %s | %s, %s, %s, %s | %ld, %ld, %ld, %ld | %ld | %s | %s "
                    "| %s | %s | %s | %ld |\n",
                    row.Name.c_str(), PerRun(s[0].Seconds).c_str(), PerRun(s[1].Seconds).c_str(),
                    PerRun(s[2].Seconds).c_str(), PerRun(s[3].Seconds).c_str(),
                    PerRun(s[0].CpuSeconds).c_str(), PerRun(s[1].CpuSeconds).c_str(),
                    PerRun(s[2].CpuSeconds).c_str(), PerRun(s[3].CpuSeconds).c_str(), s[0].Repeats,
                    s[1].Repeats, s[2].Repeats, s[3].Repeats, row.Entries,
                    Megabytes(allowanceKb).c_str(), Megabytes(s[2].PeakKb).c_str(),
                    Megabytes(s[3].PeakKb).c_str(), Megabytes(s[1].PeakKb).c_str(),
                    Megabytes(s[0].PeakKb).c_str(), row.Faults);
    }
}

void PrintRepairTable(const std::vector<Row>& rows)
{
    std::printf(
        "\n| lines out of place | MB | scan ms | scan --repair ms | --repair / scan | CPU ms "
        "(scan, --repair) | runs per measurement | scan peak MB | --repair peak MB | "
        "load before, after |\n|---|---|---|---|---|---|---|---|---|---|\n");
    for (const Row& row : rows) {
        if (PrintSkipped(row))
            continue;
        const auto& s = row.Measured;
        std::printf("| %s | %.*f | %s | %s | %s | %s, %s | %ld, %ld | %s | %s | %s, %s |\n",
                    row.Name.c_str(), row.Megabytes < 1 ? 3 : 1, row.Megabytes,
                    PerRun(s[0].Seconds).c_str(), PerRun(s[1].Seconds).c_str(),
                    Ratio(s[1], s[0]).c_str(), PerRun(s[0].CpuSeconds).c_str(),
                    PerRun(s[1].CpuSeconds).c_str(), s[0].Repeats, s[1].Repeats,
                    Megabytes(s[0].PeakKb).c_str(), Megabytes(s[1].PeakKb).c_str(),
                    row.LoadBefore.c_str(), row.LoadAfter.c_str());
    }
}

void PrintBatchTable(const Row& row)
{
    std::printf("\n| batch | files | MB | command | files/s | MB/s | / cat | s | CPU s | peak MB | "
                "load before, after |\n|---|---|---|---|---|---|---|---|---|---|---|\n");
    if (PrintSkipped(row))
        return;
    const char* commands[] = {"brevantix-check --jobs 2 --quiet",
                              "brevantix-check --jobs 2 --quiet --no-copy", "cat"};
    for (std::size_t k = 0; k < kBatchKinds.size(); ++k) {
        const Series& series = row.Measured[k];
        std::printf("| %s | %ld | %.1f | `%s` | %s | %s | %s | %.2f | %.2f | %s | %s, %s |\n",
                    row.Name.c_str(), row.Files, row.Megabytes, commands[k],
                    Rate(static_cast<double>(row.Files), series).c_str(),
                    Rate(row.Megabytes, series).c_str(), Ratio(row.Measured[2], series).c_str(),
                    Median(series.Seconds), Median(series.CpuSeconds),
                    Megabytes(series.PeakKb).c_str(), row.LoadBefore.c_str(),
                    row.LoadAfter.c_str());
    }
    std::printf("\nThe checker kept %ld mended copies per run (files with faults).\n", row.Faults);
}

bool ParseNumber(const char* text, long& value, long least)
{
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, value);
    return error == std::errc{} && stop == end && value >= least;
}

// A number of seconds from 0 to 60.
bool ParseSeconds(const char* text, double& value)
{
    char* end = nullptr;
    const double seconds = std::strtod(text, &end);
    if (*text == '\0' || *end != '\0' || !(seconds >= 0 && seconds <= 60))
        return false;
    value = seconds;
    return true;
}

bool ParseParts(std::string_view list, Options& options)
{
    options.Layouts = options.Singles = options.Batch = options.Repair = false;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view part = list.substr(0, comma);
        if (part == "layouts")
            options.Layouts = true;
        else if (part == "singles")
            options.Singles = true;
        else if (part == "batch")
            options.Batch = true;
        else if (part == "repair")
            options.Repair = true;
        else
            return false;
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    }
    return true;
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
        else if (option == "--check")
            options.Check = value;
        else if (option == "--parts" && ParseParts(value, options))
            continue;
        else if (option == "--singles" && ParseNumber(value, number, 0))
            options.LargestSingles = number;
        else if (option == "--batch-copies" && ParseNumber(value, number, 1) && number <= 1000)
            options.BatchCopies = number;
        else if (option == "--min-time" && ParseSeconds(value, options.MinSeconds))
            continue;
        else if (option == "--entity-checks" && std::string_view(value) == "on")
            unsetenv(kNoEntityChecks);
        else if (option == "--entity-checks" && std::string_view(value) == "off")
            setenv(kNoEntityChecks, "1", 1);
        else {
            std::fprintf(stderr, "%s: unknown option or value: %s %s\n", argv[0], argv[i - 1],
                         value);
            return std::nullopt;
        }
    }
    return options;
}

// The real files measured one by one: the `largest` largest, the one of median size and the
// smallest of more than 1000 bytes, each once, largest first.
std::vector<fs::path> ChooseSingles(const std::string& corpus, long largest)
{
    std::vector<std::pair<std::uintmax_t, fs::path>> sized;
    for (const auto& file : IgesFiles(corpus, false)) {
        std::error_code error;
        const std::uintmax_t size = fs::file_size(file, error);
        if (!error)
            sized.emplace_back(size, file);
    }
    std::vector<fs::path> chosen;
    if (sized.empty() || largest == 0)
        return chosen;
    std::sort(sized.begin(), sized.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first > b.first : a.second < b.second;
    });
    const auto choose = [&chosen](const fs::path& file) {
        if (std::find(chosen.begin(), chosen.end(), file) == chosen.end())
            chosen.push_back(file);
    };
    for (std::size_t i = 0; i < sized.size() && i < static_cast<std::size_t>(largest); ++i)
        choose(sized[i].second);
    choose(sized[(sized.size() - 1) / 2].second);
    for (auto it = sized.rbegin(); it != sized.rend(); ++it) {
        if (it->first > 1000) {
            choose(it->second);
            break;
        }
    }
    return chosen;
}

// Puts lines of the file at `path` out of place, as a repair finds them: its last G line after
// its first D line (with `moveGlobal`), and `swaps` pairs of neighbouring P lines, spread over the
// P section, exchanged. The file is read and written whole. False when it has no G or D line,
// too few P lines, or cannot be read or written.
bool MoveLines(const std::string& path, long swaps, bool moveGlobal)
{
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad())
            return false;
    }
    std::vector<std::string_view> lines;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t found = bytes.find('\n', at);
        const std::size_t end = found == std::string::npos ? bytes.size() : found + 1;
        lines.emplace_back(bytes.data() + at, end - at);
        at = end;
    }
    // Column 73 holds the section letter.
    const auto letter = [&lines](std::size_t i) {
        return lines[i].size() > 72 ? lines[i][72] : '\0';
    };
    std::size_t lastG = lines.size();
    std::size_t firstD = lines.size();
    std::vector<std::size_t> parameters;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (letter(i) == 'G')
            lastG = i;
        else if (letter(i) == 'D' && firstD == lines.size())
            firstD = i;
        else if (letter(i) == 'P')
            parameters.push_back(i);
    }
    const auto wanted = static_cast<std::size_t>(swaps);
    if (lastG == lines.size() || firstD == lines.size() || firstD < lastG ||
        parameters.size() < 4 * wanted + 2)
        return false;
    for (std::size_t k = 1; k <= wanted; ++k) {
        const std::size_t i = parameters[k * (parameters.size() - 2) / (wanted + 1)];
        std::swap(lines[i], lines[i + 1]);
    }
    if (moveGlobal)
        std::rotate(lines.begin() + static_cast<std::ptrdiff_t>(lastG),
                    lines.begin() + static_cast<std::ptrdiff_t>(lastG) + 1,
                    lines.begin() + static_cast<std::ptrdiff_t>(firstD) + 1);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const std::string_view line : lines)
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
    out.close();
    return static_cast<bool>(out);
}

// Copies every IGES file of the corpus `copies` times into numbered folders inside `folder`,
// written back to the disk; the number of files and their megabytes.
bool MakeBatch(const std::string& corpus, long copies, const fs::path& folder, Row& row)
{
    const std::vector<fs::path> files = IgesFiles(corpus, false);
    std::error_code error;
    std::uintmax_t bytes = 0;
    row.Files = 0;
    for (long copy = 1; copy <= copies && !error && !g_interrupted; ++copy) {
        char name[24];
        std::snprintf(name, sizeof name, "%03ld", copy);
        const fs::path target = folder / name;
        fs::create_directories(target, error);
        for (const auto& file : files) {
            if (error)
                break;
            const fs::path to = target / file.filename();
            fs::copy_file(file, to, error);
            if (!error) {
                bytes += fs::file_size(to, error);
                WriteBack(to);
                ++row.Files;
            }
        }
    }
    if (error)
        std::fprintf(stderr, "%s: %s\n", folder.c_str(), error.message().c_str());
    row.Megabytes = static_cast<double>(bytes) / 1e6;
    return !error && row.Files > 0;
}

} // namespace

int main(int argc, char** argv)
{
    if ((argc == 4 || argc == 5 || argc == 6) && std::string_view(argv[1]) == "--measure") {
        const auto kind = KindNamed(argv[2]);
        long runs = 1;
        if (!kind || (argc >= 5 && (!ParseNumber(argv[4], runs, 1) || runs > kMostRepeats))) {
            std::fprintf(stderr, "usage: %s --measure KIND PATH [RUNS [PROGRAM]]\n", argv[0]);
            return 64;
        }
#if defined(__GLIBC__)
        // Every run takes its large buffers from the system afresh and gives them back, as one
        // scan in a fresh process does: glibc would otherwise raise this threshold at the first
        // free and keep them for the next run, which then touches no new page.
        ::mallopt(M_MMAP_THRESHOLD, 128 << 10);
#endif
        return Measure(*kind, argv[3], runs, argc == 6 ? argv[5] : "");
    }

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

    std::printf("brevantix-bench: rounds %d, the measurements alternating, each at least %.2f s; "
                "%ld cores; load average %s\n",
                options->Runs, options->MinSeconds, ::sysconf(_SC_NPROCESSORS_ONLN),
                LoadAverage(true).c_str());
    std::fflush(stdout);

    std::vector<Row> rows;
    std::vector<Row> repairRows;
    std::optional<Row> batch;
    bool failed = false;
    const auto measure = [&](Row& row, const std::string& file) {
        if (!MeasureFile(self.string(), file, *options, row, kFileKinds) && !g_interrupted) {
            std::fprintf(stderr, "%s: a measurement of %s failed\n", argv[0], file.c_str());
            row.Failed = failed = true;
        }
        if (g_interrupted)
            row.Skipped = "interrupted";
    };

    if (!options->Files.empty()) {
        for (const auto& file : options->Files) {
            if (g_interrupted)
                break;
            Row row;
            row.Name = fs::path(file).filename().string();
            measure(row, file);
            rows.push_back(row);
        }
        PrintFileTables(rows);
        std::printf("\nload average at the end %s\n", LoadAverage(true).c_str());
        return g_interrupted ? 130 : failed ? 1 : 0;
    }

    std::string pattern = (fs::path(options->Dir) / "brevantix-bench.XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::perror(pattern.c_str());
        return 1;
    }
    const fs::path folder = pattern;
    const bool haveCorpus = !IgesFiles(options->Corpus, false).empty();
    const std::string noCorpus = "skipped: no IGES files in " + options->Corpus;

    if (options->Layouts) {
        struct Layout
        {
            const char* Name;
            std::vector<std::string> MakeOptions;
            const char* File;
        };
        const Layout layouts[] = {
            {"zeros, CR LF", {"--numbers", "zeros", "--line-ends", "crlf"}, "zeros-crlf.igs"},
            {"blanks, CR LF", {"--numbers", "blanks", "--line-ends", "crlf"}, "blanks-crlf.igs"},
            {"zeros, LF", {"--numbers", "zeros", "--line-ends", "lf"}, "zeros-lf.igs"},
            {"real files, CR LF", {"--from-corpus", options->Corpus}, "real-crlf.igs"}};
        for (const Layout& layout : layouts) {
            if (g_interrupted)
                break;
            Row row;
            row.Name = layout.Name;
            if (layout.MakeOptions.front() == "--from-corpus" && !haveCorpus) {
                row.Skipped = noCorpus;
                rows.push_back(row);
                continue;
            }
            const std::string file = (folder / layout.File).string();
            std::vector<std::string> args = {make, file, std::to_string(options->SizeMb)};
            args.insert(args.end(), layout.MakeOptions.begin(), layout.MakeOptions.end());
            std::string output;
            if (!Run(args, output)) {
                std::fprintf(stderr, "%s: the generator failed for %s\n", argv[0], layout.Name);
                row.Failed = failed = true;
            } else {
                std::fprintf(stderr, "%s", output.c_str());
                measure(row, file);
            }
            fs::remove(file, error);
            rows.push_back(row);
        }
    }

    if (options->Singles) {
        const auto singles = ChooseSingles(options->Corpus, options->LargestSingles);
        if (singles.empty() && !haveCorpus) {
            Row row;
            row.Name = "single real files";
            row.Skipped = noCorpus;
            rows.push_back(row);
        }
        for (const auto& single : singles) {
            if (g_interrupted)
                break;
            Row row;
            row.Name = single.filename().string();
            const fs::path file = folder / single.filename();
            fs::copy_file(single, file, error);
            if (error) {
                std::fprintf(stderr, "%s: %s\n", file.c_str(), error.message().c_str());
                row.Failed = failed = true;
            } else {
                measure(row, file.string());
            }
            fs::remove(file, error);
            rows.push_back(row);
        }
    }

    if (options->Repair && !g_interrupted) {
        // The generated file: 233 pairs of P lines swapped and a G line moved. The real files:
        // the two P lines in the middle of each swapped (a G line moved would leave some of
        // their Global sections unreadable, and the scan would stop).
        constexpr long kSwappedPairs = 233;
        struct Moved
        {
            std::string Name;
            fs::path From; // empty: the generated file
            long Swaps;
        };
        std::vector<Moved> moved = {
            {"zeros, CR LF, 233 P pairs swapped, a G line moved", {}, kSwappedPairs}};
        for (const auto& single : ChooseSingles(options->Corpus, options->LargestSingles))
            moved.push_back({single.filename().string() + ", two P lines swapped", single, 1});
        for (const Moved& item : moved) {
            if (g_interrupted)
                break;
            Row row;
            row.Name = item.Name;
            const fs::path file =
                folder / (item.From.empty() ? fs::path("moved.igs") : item.From.filename());
            std::string output;
            bool made = false;
            if (item.From.empty()) {
                made = Run({make, file.string(), std::to_string(options->SizeMb), "--numbers",
                            "zeros", "--line-ends", "crlf"},
                           output);
            } else {
                fs::copy_file(item.From, file, error);
                made = !error;
            }
            if (!made || !MoveLines(file.string(), item.Swaps, item.From.empty())) {
                row.Skipped = "skipped: its lines could not be moved";
            } else {
                if (!MeasureFile(self.string(), file.string(), *options, row, kRepairKinds) &&
                    !g_interrupted) {
                    std::fprintf(stderr, "%s: a measurement of %s failed\n", argv[0], file.c_str());
                    row.Failed = failed = true;
                }
                if (g_interrupted)
                    row.Skipped = "interrupted";
            }
            fs::remove(file, error);
            repairRows.push_back(row);
        }
    }

    if (options->Batch && !g_interrupted) {
        batch.emplace();
        batch->Name = "corpus x " + std::to_string(options->BatchCopies);
        const fs::path batchFolder = folder / "batch";
        if (!haveCorpus) {
            batch->Skipped = noCorpus;
        } else if (options->Check.empty() || ::access(options->Check.c_str(), X_OK) != 0) {
            batch->Skipped = "skipped: no console checker (--check PROGRAM)";
        } else if (!MakeBatch(options->Corpus, options->BatchCopies, batchFolder, *batch)) {
            batch->Failed = failed = true;
        } else if (!MeasureBatchRow(self.string(), batchFolder.string(), *options, *batch) &&
                   !g_interrupted) {
            std::fprintf(stderr, "%s: a measurement of the batch failed\n", argv[0]);
            batch->Failed = failed = true;
        }
        if (g_interrupted)
            batch->Skipped = "interrupted";
        fs::remove_all(batchFolder, error);
    }
    fs::remove_all(folder, error);

    if (!rows.empty())
        PrintFileTables(rows);
    if (!repairRows.empty())
        PrintRepairTable(repairRows);
    if (batch)
        PrintBatchTable(*batch);
    std::printf("\nload average at the end %s\n", LoadAverage(true).c_str());
    if (g_interrupted)
        return 130;
    return failed ? 1 : 0;
}
