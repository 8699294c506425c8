#include "cli/check.h"

#include "cli/batch_plan.h"
#include "cli/platform.h"
#include "cli/progress.h"
#include "engine/input_lock.h"
#include "engine/line_ends.h"
#include "engine/scan.h"
#include "report/file_report.h"
#include "report/output.h"
#include "report/problem_text.h"
#include "ui_text/texts.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <sstream>
#include <thread>

namespace cli {

namespace {

using report::FileCheck;
using report::JsonLine;
using report::SameAsJsonLine;
using report::Verdict;
using report::VisibleText;

constexpr const char* kProgram = "brevantix-check";

constexpr const char* kDescription =
    "Checks IGES files as the desktop program's File > Open does: converts Unix line ends when\n"
    "asked, scans each file as at a fresh start and writes its mended copy beside it.";

constexpr const char* kFooter =
    R"(Output:
  By default the analysis tree of each file, every node expanded, two spaces of
  indent per level, in the user's language. With several files each tree follows
  a heading line "==> FILE <==", and a blank line separates the trees.
  With --json one JSON object per file and line (JSON Lines): "path", "status",
  "stop_code", "result", "errors", "findings", "finding_counts", "converted",
  "copy", "failure". "status" is "sound", "faulty", "not-analysed" (nothing of
  the file counts) or "failed" (read, but stopped early or a later step failed);
  "failure" says why for the last two, "stop_code" why the scan stopped early
  (a stable code, null when it did not). File bytes are shown as Latin-1.
  Files are reported in the order given, whatever --jobs is. Messages about files
  that could not be analysed go to stderr; progress too, when it is a terminal.
  Control characters of names and contents show as escapes (\n, \x1b) in the
  text and the messages.

Findings:
  Each fault is also told at its line, and the structure checks look for what the
  error tally does not count (Terminate counts, sequence numbers, Directory and
  Parameter Data pointers, Global parameters, ...). In the tree, the tally's
  faults list their lines, and a "Findings" node lists the other codes with their
  counts and lines. Each finding is an error, a warning or a notice.

Line ends:
  A file without any CR and with LF line ends is read with LF line ends, as it
  stands (its copy has CR LF); --strict-line-ends reads it as written instead.

Mended copy:
  A file with faults keeps its mended copy beside it as STEM_Modi.igs; a file
  without faults leaves none. --replace gives the copy the file's name and keeps
  the file as STEM.back (an existing STEM.back stops this: exit status 2).
  --convert-unix rewrites FILE itself when it has Unix line ends (a failed
  conversion leaves FILE as it was: exit status 2).
  The copy is written under a temporary name and takes its name when complete,
  with the file's permission bits; nothing is ever written through a link, and a
  link given as FILE is followed (the copy and backup go beside the file it
  names). Files named twice are checked once; a file whose copy or backup name
  another file of the run also writes is not checked (exit status 2): check it
  in a separate run.
  Each file is locked while it is checked: a file that another process checks is
  waited for up to 5 seconds, then left alone (exit status 2). A file that
  changes while it is checked is neither swapped nor converted (exit status 2).

Exit status:
  0   every file was analysed and has no fault
  1   at least one file has faults: a fault of the tally or an error finding
      (with --strict, a warning finding too)
  2   a file could not be analysed (missing, not an ordinary file, unreadable,
      locked, changed, the scan stopped early or failed); this wins over 1
  64  usage error
  129, 130, 143  interrupted by SIGHUP, SIGINT, SIGTERM (temporary files removed))";

// What the command line asks for.
struct Settings
{
    std::vector<std::string> Files;
    bool Json = false;
    bool Replace = false;
    bool ConvertUnix = false;
    bool NoCopy = false;
    bool Repair = false;
    bool Quiet = false;
    bool Strict = false;
    bool StrictLineEnds = false;
    std::size_t MaxFindings = engine::FindingList::kDefaultKept;
    int Jobs = 0;
};

// A report with more kept findings and repairs than this is not made by the worker but written
// when its turn comes, straight to stdout from the compact list: its text would take many times
// the list's memory.
constexpr std::size_t kFindingsWrittenInTurn = 10'000;

// One file's share of the run's output, made by a worker and written in argument order.
struct FileReport
{
    std::string Output; // for stdout
    // For stdout after Output, when the report is written: a large one is made only then.
    std::function<void(std::ostream&)> Write;
    std::string Messages; // for stderr
    ExitStatus Status = ExitStatus::Clean;
    Verdict FileVerdict = Verdict::Sound;
    // A file named again: its JSON line, which tells the status of the earlier argument, is made
    // when it is written.
    std::optional<std::size_t> SameAs;
};

ExitStatus Worse(ExitStatus a, ExitStatus b)
{
    return static_cast<int>(a) >= static_cast<int>(b) ? a : b;
}

// CLI11 messages can run over several lines; a usage error is one line.
std::string OneLine(std::string text)
{
    std::replace(text.begin(), text.end(), '\n', ' ');
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

ExitStatus ExitStatusOf(Verdict verdict)
{
    switch (verdict) {
    case Verdict::Sound:
        return ExitStatus::Clean;
    case Verdict::Faulty:
        return ExitStatus::Faults;
    case Verdict::NotAnalysed:
    case Verdict::Failed:
        break;
    }
    return ExitStatus::NotAnalysed;
}

// A message on stderr: names and texts of files shown as a terminal can't be fooled by.
std::string Message(const std::string& text)
{
    return std::string(kProgram) + ": " + VisibleText(text) + "\n";
}

class Checker
{
  public:
    Checker(const Settings& settings, const std::vector<PlannedFile>& plan,
            const CheckEnvironment& environment, engine::Disk& disk, ProgressLine& progress)
        : m_settings(settings), m_plan(plan), m_environment(environment), m_disk(disk),
          m_progress(progress)
    {}

    FileReport Check(std::size_t index) const
    {
        const std::string& path = m_settings.Files[index];
        try {
            const PlannedFile& planned = m_plan[index];
            if (planned.Action == PlannedAction::SameAs)
                return SameFile(path, planned.Earlier);
            if (planned.Action == PlannedAction::Refused)
                return Refused(path, planned);
            return CheckFile(path);
        } catch (const std::exception& e) {
            FileReport report;
            report.Status = ExitStatus::NotAnalysed;
            report.FileVerdict = Verdict::NotAnalysed;
            report.Messages = Message(path + ": " + e.what());
            return report;
        }
    }

  private:
    // A file that was not read: the heading (with several files) or a JSON line that carries
    // `failure`, and the message on stderr.
    FileReport NotAnalysed(const std::string& path, const std::string& failure) const
    {
        FileReport report;
        report.Status = ExitStatus::NotAnalysed;
        report.FileVerdict = Verdict::NotAnalysed;
        if (m_settings.Quiet)
            return report;
        report.Messages = Message(failure);
        if (m_settings.Json) {
            FileCheck check;
            check.Path = path;
            check.Status = Verdict::NotAnalysed;
            check.Failure = failure;
            ui_text::FillAnalysisNames(check.State, m_environment.Language);
            report.Output = JsonLine(check) + "\n";
        } else {
            report.Output = Heading(path);
        }
        return report;
    }

    FileReport Refused(const std::string& path, const PlannedFile& planned) const
    {
        const std::string& earlier = m_settings.Files[planned.Earlier];
        return NotAnalysed(path, path + ": not checked: its check would write " +
                                     planned.SharedName + ", which the check of " + earlier +
                                     " in this run writes or reads; check it in a separate run");
    }

    // The same file named again: checked once, under its first name; its status counts there.
    FileReport SameFile(const std::string& path, std::size_t earlier) const
    {
        FileReport report;
        if (m_settings.Quiet)
            return report;
        report.Messages =
            Message(path + ": the same file as " + m_settings.Files[earlier] + ", checked once");
        if (m_settings.Json)
            report.SameAs = earlier;
        else
            report.Output = Heading(path);
        return report;
    }

    // The line over a file's tree when the run checks several.
    std::string Heading(const std::string& path) const
    {
        if (m_settings.Files.size() <= 1)
            return {};
        return "==> " + VisibleText(path) + " <==\n";
    }

    FileReport CheckFile(const std::string& path) const
    {
        FileCheck check;
        check.Path = path;
        // Each file as at a fresh start: delimiters "," and ";", an empty tally.
        if (const auto missing = ui_text::FillAnalysisNames(check.State, m_environment.Language)) {
            FileReport report;
            report.Status = ExitStatus::NotAnalysed;
            report.FileVerdict = Verdict::NotAnalysed;
            report.Messages = Message(ui_text::Describe(*missing));
            return report;
        }
        engine::ScanOptions options;
        options.OptCopyFile = m_settings.Replace;
        options.WriteCopy = !m_settings.NoCopy;
        options.Repair = m_settings.Repair;
        options.StrictLineEnds = m_settings.StrictLineEnds;
        options.MaxFindings = m_settings.MaxFindings;
        options.FileSystem = &m_disk;
        options.ConvertLineEnds = m_settings.ConvertUnix;
        options.LockWait = m_environment.LockWait;
        options.LockWaiting = [this, &path] {
            if (m_environment.LockWaiting)
                m_environment.LockWaiting(path);
        };
        options.Progress = [this, &path](std::uint64_t done, std::uint64_t total) {
            m_progress.FileRead(path, done, total);
        };
        check.Outcome = engine::ConvertAndScan(path, check.State, options);
        check.Converted = check.Outcome.Converted;
        check.Status = report::VerdictOf(check, m_settings.Strict);
        check.Failure = report::FailureOf(check);

        FileReport report;
        report.FileVerdict = check.Status;
        report.Status = ExitStatusOf(check.Status);
        if (m_settings.Quiet)
            return report;
        const report::TextLookup lookup = [this](std::int32_t number) {
            return ui_text::LoadText(number, m_environment.Language);
        };
        // stderr in the user's language; the JSON line keeps the neutral words scripts read.
        if (!check.Failure.empty())
            report.Messages = Message(report::FailureOf(check, lookup));
        const report::FindingWording wording = report::WordFindingsWith(lookup);
        const report::FindingWording repairWording = report::WordRepairsWith(lookup);
        if (!m_settings.Json) {
            report.Output = Heading(path);
            // A file that was not read has no tree, only its heading and the message. A record
            // also comes with a failure after the reading: the tree tells what the file holds,
            // stderr what failed.
            if (!check.Outcome.Result || check.Outcome.CopyPath.empty())
                return report;
        }
        const bool json = m_settings.Json;
        const auto write = [json, lookup, wording, repairWording](std::ostream& out,
                                                                  const FileCheck& checked) {
            if (json) {
                report::WriteJsonLine(out, checked, wording, repairWording);
                out << '\n';
            } else {
                report::WriteAnalysisTree(out, *checked.Outcome.Result, checked.State, lookup,
                                          &checked.Outcome.Findings, wording,
                                          &checked.Outcome.Repairs, repairWording);
            }
        };
        const std::size_t kept =
            check.Outcome.Findings.KeptTotal() + check.Outcome.Repairs.KeptTotal();
        if (kept <= kFindingsWrittenInTurn) {
            std::ostringstream out;
            write(out, check);
            report.Output += std::move(out).str();
        } else {
            report.Write = [write, done = std::make_shared<const FileCheck>(std::move(check))](
                               std::ostream& out) { write(out, *done); };
        }
        return report;
    }

    const Settings& m_settings;
    const std::vector<PlannedFile>& m_plan;
    const CheckEnvironment& m_environment;
    engine::Disk& m_disk;
    ProgressLine& m_progress;
};

// Writes the reports in argument order while they are made; answers the worst status.
class Emitter
{
  public:
    Emitter(std::ostream& out, std::ostream& err, ProgressLine& progress, bool trees,
            const std::vector<std::string>& files)
        : m_out(out), m_err(err), m_progress(progress), m_trees(trees), m_files(files),
          m_verdicts(files.size(), Verdict::NotAnalysed)
    {}

    // Writes the report of argument `index`; reports come in argument order.
    void Emit(std::size_t index, FileReport report)
    {
        m_status = Worse(m_status, report.Status);
        m_verdicts[index] = report.FileVerdict;
        if (report.SameAs) {
            m_verdicts[index] = m_verdicts[*report.SameAs];
            report.Output =
                SameAsJsonLine(m_files[index], m_files[*report.SameAs], m_verdicts[index]) + "\n";
        }
        m_progress.FileDone();
        if (report.Output.empty() && !report.Write && report.Messages.empty())
            return;
        m_progress.Interrupt([&] {
            if (!report.Output.empty() || report.Write) {
                if (m_trees && m_emitted++ > 0)
                    m_out << '\n';
                m_out << report.Output;
                if (report.Write)
                    report.Write(m_out);
            }
            if (!report.Messages.empty()) {
                // Both streams may reach the same terminal: keep them in order.
                m_out.flush();
                m_err << report.Messages << std::flush;
            }
        });
    }

    ExitStatus Status() const { return m_status; }

  private:
    std::ostream& m_out;
    std::ostream& m_err;
    ProgressLine& m_progress;
    bool m_trees;
    const std::vector<std::string>& m_files;
    std::vector<Verdict> m_verdicts; // of the reports written so far
    std::size_t m_emitted = 0;
    ExitStatus m_status = ExitStatus::Clean;
};

// Checks the files on `jobs` threads, the calling thread being one of them: it writes the
// reports in order and, while the next report to write is not ready, checks a file itself
// rather than sleep (a wait per small file would cost more than the file).
void CheckInParallel(const Checker& checker, std::size_t files, std::size_t jobs, Emitter& emitter)
{
    std::vector<std::optional<FileReport>> reports(files);
    std::atomic<std::size_t> next{0};
    std::mutex mutex;
    std::condition_variable ready;
    const auto checkOne = [&] {
        const std::size_t i = next++;
        if (i >= files)
            return false;
        FileReport report = checker.Check(i);
        {
            std::lock_guard lock(mutex);
            reports[i] = std::move(report);
        }
        ready.notify_one();
        return true;
    };

    std::vector<std::thread> workers;
    workers.reserve(jobs - 1);
    try {
        while (workers.size() + 1 < jobs)
            workers.emplace_back([&] {
                while (checkOne()) {
                }
            });
    } catch (const std::system_error&) {
        // Fewer threads than asked for: those that started do the work.
    }

    for (std::size_t i = 0; i < files; ++i) {
        std::optional<FileReport> report;
        for (;;) {
            {
                std::unique_lock lock(mutex);
                if (reports[i].has_value()) {
                    report = std::move(reports[i]);
                    reports[i].reset();
                    break;
                }
            }
            if (!checkOne()) {
                std::unique_lock lock(mutex);
                ready.wait(lock, [&] { return reports[i].has_value(); });
                report = std::move(reports[i]);
                reports[i].reset();
                break;
            }
        }
        emitter.Emit(i, std::move(*report));
    }
    for (auto& worker : workers)
        worker.join();
}

} // namespace

CheckEnvironment CurrentEnvironment()
{
    CheckEnvironment environment;
    environment.Language = ui_text::UserLanguage();
    environment.StderrIsTerminal = StderrIsTerminal();
    environment.Cores = std::max(1u, std::thread::hardware_concurrency());
    return environment;
}

namespace {

// A whole number of type T and at least `least`, as an option's value.
template <class T> CLI::Validator WholeNumberOfAtLeast(T least)
{
    return CLI::Validator(
        [least](std::string& text) {
            T value = 0;
            const auto [end, error] =
                std::from_chars(text.data(), text.data() + text.size(), value);
            if (error != std::errc() || end != text.data() + text.size() || value < least)
                return "'" + text + "' is not a whole number of " + std::to_string(least) +
                       " or more";
            return std::string();
        },
        "");
}

// The options and arguments of the command line, written into `settings`.
void DeclareOptions(CLI::App& app, Settings& settings)
{
    app.footer(kFooter);
    app.set_help_flag("-h,--help", "Print this help and exit");
    app.set_version_flag("--version", std::string(kProgram) + " " + BREVANTIX_VERSION,
                         "Print the program's version and exit");
    app.add_flag("--json", settings.Json, "Print one JSON object per file (JSON Lines)");
    app.add_flag("--replace", settings.Replace,
                 "A file with faults: the copy takes its name, it becomes STEM.back");
    app.add_flag("--convert-unix", settings.ConvertUnix,
                 "First convert Unix line ends (LF) to CR LF, rewriting the file");
    app.add_flag("--no-copy", settings.NoCopy,
                 "Write no mended copy at all (read-only; not with --replace)");
    app.add_flag("--repair", settings.Repair,
                 "Repair in the mended copy what the file itself confirms (pointers, counts, "
                 "order, types); each repair is reported");
    app.add_option("--jobs", settings.Jobs, "Check N files in parallel (default: number of cores)")
        ->type_name("N")
        ->check(WholeNumberOfAtLeast<int>(1));
    app.add_flag("--quiet", settings.Quiet,
                 "Print nothing, only the exit status (not with --json)");
    app.add_flag("--strict", settings.Strict,
                 "Warnings count as faults for the exit status (notices never do)");
    app.add_flag("--strict-line-ends", settings.StrictLineEnds,
                 "Read line ends exactly as written: a file with LF line ends reads as one line");
    app.add_option("--max-findings", settings.MaxFindings,
                   "Keep at most N findings of each kind, 0 for all (default 100; counts are "
                   "always exact)")
        ->type_name("N")
        ->check(WholeNumberOfAtLeast<std::size_t>(0));
    app.add_option("FILE", settings.Files, "IGES files to check")->required()->type_name("");
}

// Checks the files the settings name and writes their reports; answers the exit status.
ExitStatus CheckFiles(const Settings& settings, std::ostream& out, std::ostream& err,
                      const CheckEnvironment& environment)
{
    const std::size_t files = settings.Files.size();
    if (files > 1)
        KeepFreedMemoryForReuse();
    const std::size_t jobs = std::min(files, static_cast<std::size_t>(settings.Jobs));
    ProgressLine progress(err, environment.StderrIsTerminal && !settings.Quiet, files);
    engine::Disk& disk = environment.FileSystem ? *environment.FileSystem : engine::SystemDisk();
    const std::vector<PlannedFile> plan =
        PlanBatch(settings.Files, BatchWrites{!settings.NoCopy, settings.Replace}, disk);
    const Checker checker(settings, plan, environment, disk, progress);
    Emitter emitter(out, err, progress, !settings.Json, settings.Files);
    if (jobs <= 1) {
        for (std::size_t i = 0; i < files; ++i)
            emitter.Emit(i, checker.Check(i));
    } else {
        CheckInParallel(checker, files, jobs, emitter);
    }
    progress.End();

    ExitStatus status = emitter.Status();
    if (!settings.Quiet && !out.flush()) {
        err << kProgram << ": cannot write the output\n" << std::flush;
        status = Worse(status, ExitStatus::NotAnalysed);
    }
    return status;
}

} // namespace

int RunCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
             const CheckEnvironment& environment)
{
    Settings settings;
    settings.Jobs = static_cast<int>(std::max(1u, environment.Cores));
    CLI::App app(kDescription, kProgram);
    DeclareOptions(app, settings);
    try {
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        app.parse(reversed);
        // Checked here rather than by CLI11, whose help would list the pairs on every option.
        if (settings.Json && settings.Quiet)
            throw CLI::ExcludesError("--json and --quiet exclude each other",
                                     CLI::ExitCodes::ExcludesError);
        if (settings.Replace && settings.NoCopy)
            throw CLI::ExcludesError("--replace and --no-copy exclude each other",
                                     CLI::ExitCodes::ExcludesError);
    } catch (const CLI::CallForHelp&) {
        out << app.help() << std::flush;
        return static_cast<int>(ExitStatus::Clean);
    } catch (const CLI::CallForVersion& e) {
        out << e.what() << '\n' << std::flush;
        return static_cast<int>(ExitStatus::Clean);
    } catch (const CLI::ParseError& e) {
        err << kProgram << ": " << VisibleText(OneLine(e.what())) << '\n'
            << "Try '" << kProgram << " --help' for more information.\n"
            << std::flush;
        return static_cast<int>(ExitStatus::Usage);
    }

    return static_cast<int>(CheckFiles(settings, out, err, environment));
}

} // namespace cli
