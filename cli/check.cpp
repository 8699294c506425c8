/*
 * Runs the command-line check from its arguments to its exit status. RunCheck parses the options
 * into Settings, and CheckFiles builds the run from them: a NameSource yields names, and TaskMaker
 * numbers each name and has BatchPlanner plan it on the calling thread. CheckStream hands the
 * tasks to Checker on a pool of threads and passes each FileReport to Emitter strictly in index
 * order. Checker is const and shared by every thread, while the queue and the finished reports sit
 * behind one mutex. Emitter keeps the worst status, the verdicts for repeated names and the
 * summary, and must be given Begin before the first report and End after the last.
 */
#include "cli/check.h"

#include "cli/batch_plan.h"
#include "cli/file_source.h"
#include "cli/platform.h"
#include "cli/progress.h"
#include "cli/summary.h"
#include "engine/io/input_lock.h"
#include "engine/io/line_ends.h"
#include "engine/scan/scan.h"
#include "report/file_report.h"
#include "report/output.h"
#include "report/problem_text.h"
#include "report/sarif.h"
#include "ui_text/texts.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <sstream>
#include <system_error>
#include <thread>

namespace cli {

namespace {

using report::FileCheck;
using report::JsonLine;
using report::SameAsJsonLine;
using report::Verdict;
using report::VisibleText;

// Prefixes every message on stderr and every usage error, and starts the --version text.
constexpr const char* kProgram = "brevantix-check";

constexpr const char* kDescription =
    "Checks IGES files as the desktop program's File > Open does: converts Unix line ends when\n"
    "asked, scans each file as at a fresh start and writes its mended copy beside it.";

// Printed by --help after the list of options; DeclareOptions hands it to CLI11.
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
  With --format sarif one SARIF 2.1.0 log for the run: a result per finding,
  the files not analysed as notifications of the tool.
  Files are reported in the order given or found, whatever --jobs is. Messages
  about files that could not be analysed go to stderr; progress too, when it is
  a terminal. With several files the run's totals end stderr in text; --summary
  asks for them always (with json as one last line {"summary": {...}}).
  Control characters of names and contents show as escapes (\n, \x1b) in the
  text and the messages.

Findings:
  Each fault is also told at its line, and the structure checks look for what the
  error tally does not count (Terminate counts, sequence numbers, Directory and
  Parameter Data pointers, Global parameters, ...). In the tree, the tally's
  faults list their lines, and a "Findings" node lists the other codes with their
  counts and lines. Each finding is an error, a warning or a notice.

Folders and lists:
  With -r each folder named is walked, its entries in the order of their names'
  bytes, and its files ending .igs or .iges (any case; --ext sets others) are
  checked; links to folders below it are not followed; a folder that can't be
  read is reported (exit status 2) and the walk goes on. --files-from adds the
  names of a file or of standard input (-), one a line, or NUL-ended with -0.

Line ends:
  A file without any CR and with LF line ends is read with LF line ends, as it
  stands (its copy has CR LF); a file of 80-column cards without line ends is
  read as cards; --strict-line-ends reads either as written instead.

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
enum class OutputForm
{
    // Derived in RunCheck from --json and --format together; every later branch reads Form rather
    // than those two settings.
    Text,
    Json,
    Sarif,
};

// Filled by CLI11 through the references DeclareOptions registers, then completed by RunCheck
// (Form, Json, Headings); after parsing it is only read, by reference, from Checker, Emitter and
// every thread.
struct Settings
{
    std::vector<std::string> Files;
    bool Recursive = false;
    // The extensions -r accepts, compared in any case.
    std::vector<std::string> Extensions{"igs", "iges"};
    std::string FilesFrom; // empty: no list; "-": standard input
    bool NullSeparated = false;
    // The raw --format text, limited to text, json or sarif by its check; Form is what the code
    // acts on.
    std::string Format = "text";
    OutputForm Form = OutputForm::Text;
    bool Summary = false;
    // A heading over each tree: the run may check several files.
    bool Headings = false;
    // The --json flag; after parsing it is reset to mirror Form == Json.
    bool Json = false;
    bool Replace = false;
    bool ConvertUnix = false;
    // Also reaches the planner as a BatchWrites whose Copy is false, so no names are reserved
    // against other files.
    bool NoCopy = false;
    bool Repair = false;
    bool Quiet = false;
    bool Strict = false;
    bool StrictLineEnds = false;
    bool NoEntityChecks = false;
    // Per kind of finding; 0 keeps all of them, as the option's help says.
    std::size_t MaxFindings = engine::FindingList::kDefaultKept;
    // Set to the core count before parsing, so --jobs overrides it; its validator keeps it at 1 or
    // more.
    int Jobs = 0;
};

// A report with more kept findings and repairs than this is not made by the worker but written
// when its turn comes, straight to stdout from the compact list: its text would take many times
// the list's memory.
constexpr std::size_t kFindingsWrittenInTurn = 10'000;

// One file's share of the run's output, made by a worker and written in the order found.
struct FileReport
{
    // Set by Checker::Check after the report is built, so even a report made from an exception
    // carries the name.
    std::string Path;   // as given or found
    std::string Output; // for stdout (with SARIF, the file's results)
    // For stdout after Output, when the report is written: a large one is made only then.
    std::function<void(std::ostream&)> Write;
    // Written after stdout is flushed, so both streams appear in order on a shared terminal.
    std::string Messages;     // for stderr
    std::string Notification; // with SARIF, for a file that could not be checked to its end
    // Combined over the run by Worse; a repeated name keeps the default Clean, because the earlier
    // file already counted.
    ExitStatus Status = ExitStatus::Clean;
    // Recorded by Emitter per index, so that a later SameAs report can take over the earlier
    // file's verdict.
    Verdict FileVerdict = Verdict::Sound;
    // A file named again: the index and name of the earlier one; its JSON line, which tells the
    // status of the earlier one, is made when it is written.
    std::optional<std::size_t> SameAs;
    std::string SameAsPath;
    // For the summary.
    RunSummary::Counts FindingCounts{};
    RunSummary::Counts RepairCounts{};
    // The last count the scan's progress callback gave; it feeds the summary and the progress
    // line.
    std::uint64_t Bytes = 0;
};

// One name to check, with its place in the run and its plan.
struct Task
{
    // Counts from 0 in the order the names were found, folders that failed included; reports are
    // written in this order, and SameAs refers to it.
    std::size_t Index = 0;
    std::string Path;
    PlannedFile Plan;
    std::string Failure; // a folder or list that could not be read
};

// Relies on the enum's numbers growing with severity, which are also the exit codes: Worse(Faults,
// NotAnalysed) gives NotAnalysed (2 over 1); on a tie it returns a.
ExitStatus Worse(ExitStatus a, ExitStatus b)
{
    return static_cast<int>(a) >= static_cast<int>(b) ? a : b;
}

// CLI11 messages can run over several lines; a usage error is one line.
std::string OneLine(std::string text)
{
    // Each line break becomes a space and trailing spaces are dropped, so "bad value\n" becomes
    // "bad value".
    std::replace(text.begin(), text.end(), '\n', ' ');
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// Failed and NotAnalysed both end as exit status 2; any value the switch does not list falls out
// to that status too.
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
    // Only the text is escaped through VisibleText; the program's name is fixed.
    return std::string(kProgram) + ": " + VisibleText(text) + "\n";
}

// Turns one Task into a FileReport. It holds only references, and Check is called at once from the
// workers and the calling thread, so all per-file state lives in locals of each call.
class Checker
{
  public:
    Checker(const Settings& settings, const CheckEnvironment& environment, engine::Disk& disk,
            ProgressLine& progress)
        : m_settings(settings), m_environment(environment), m_disk(disk), m_progress(progress)
    {}

    // The order matters: a name with a failure has no plan, so it is caught before the plan's
    // action is read. SameAs and Refused files are never opened for scanning, and any
    // std::exception thrown on the way becomes a not-analysed report with the message.
    FileReport Check(const Task& task) const
    {
        FileReport report;
        try {
            if (!task.Failure.empty())
                report = NotAnalysed(task.Path, task.Failure);
            else if (task.Plan.Action == PlannedAction::SameAs)
                report = SameFile(task.Path, task.Plan);
            else if (task.Plan.Action == PlannedAction::Refused)
                report = Refused(task.Path, task.Plan);
            else
                report = CheckFile(task.Path);
        } catch (const std::exception& e) {
            report = FileReport{};
            report.Status = ExitStatus::NotAnalysed;
            report.FileVerdict = Verdict::NotAnalysed;
            report.Messages = Message(task.Path + ": " + e.what());
        }
        // After the try block, so every branch, the exception one included, carries the name
        // Emitter needs for the SameAs JSON line.
        report.Path = task.Path;
        return report;
    }

  private:
    // A file that was not read: the heading (with several files), a JSON line that carries
    // `failure` or a SARIF notification, and the message on stderr.
    FileReport NotAnalysed(const std::string& path, const std::string& failure) const
    {
        // The status is set before the Quiet test, so a quiet run still ends with exit status 2.
        FileReport report;
        report.Status = ExitStatus::NotAnalysed;
        report.FileVerdict = Verdict::NotAnalysed;
        if (m_settings.Quiet)
            return report;
        // The failure text is passed through VisibleText by Message, so control characters in a
        // path show as escapes.
        report.Messages = Message(failure);
        if (m_settings.Form == OutputForm::Text) {
            // With a single file Heading is empty, so text output gets nothing on stdout and only
            // the stderr message.
            report.Output = Heading(path);
            return report;
        }
        FileCheck check;
        check.Path = path;
        check.Status = Verdict::NotAnalysed;
        check.Failure = failure;
        // Done even for a file that was not read, so the JSON line or notification carries the
        // analysis names of the user's language.
        ui_text::FillAnalysisNames(check.State, m_environment.Language);
        if (m_settings.Form == OutputForm::Json)
            report.Output = JsonLine(check) + "\n";
        else
            report.Notification = report::SarifNotification(check);
        return report;
    }

    FileReport Refused(const std::string& path, const PlannedFile& planned) const
    {
        // SharedName is the name as this argument forms it, so the message reads e.g. "b.igs: not
        // checked: its check would write a_Modi.igs, which the check of ./a.igs in this run writes
        // or reads; ...".
        return NotAnalysed(path, path + ": not checked: its check would write " +
                                     planned.SharedName + ", which the check of " +
                                     planned.EarlierPath +
                                     " in this run writes or reads; check it in a separate run");
    }

    // The same file named again: checked once, under its first name; its status counts there.
    FileReport SameFile(const std::string& path, const PlannedFile& planned) const
    {
        // Status and verdict keep their defaults; Emitter takes the verdict from the earlier index
        // and, for JSON, builds the line itself.
        FileReport report;
        report.SameAs = planned.Earlier;
        report.SameAsPath = planned.EarlierPath;
        if (m_settings.Quiet)
            return report;
        report.Messages =
            Message(path + ": the same file as " + planned.EarlierPath + ", checked once");
        if (m_settings.Form == OutputForm::Text)
            report.Output = Heading(path);
        return report;
    }

    // The line over a file's tree when the run checks several.
    std::string Heading(const std::string& path) const
    {
        // Headings is false only for a single FILE argument without -r or --files-from.
        if (!m_settings.Headings)
            return {};
        return "==> " + VisibleText(path) + " <==\n";
    }

    FileReport CheckFile(const std::string& path) const
    {
        // The path goes into the FileCheck before anything else, since the JSON line, SARIF output
        // and failure texts all read it.
        FileCheck check;
        check.Path = path;
        // Each file as at a fresh start: delimiters "," and ";", an empty tally.
        if (const auto missing = ui_text::FillAnalysisNames(check.State, m_environment.Language)) {
            // A text of the chosen language is missing, so the file is not scanned at all and
            // counts as not analysed.
            FileReport report;
            report.Status = ExitStatus::NotAnalysed;
            report.FileVerdict = Verdict::NotAnalysed;
            report.Messages = Message(ui_text::Describe(*missing));
            return report;
        }
        // Updated by the Progress callback; the callbacks capture it and path by reference, which
        // holds because ConvertAndScan returns before this method does.
        std::uint64_t bytesRead = 0;
        engine::ScanOptions options;
        // --replace sets the engine's OptCopyFile: the copy takes the file's name.
        options.OptCopyFile = m_settings.Replace;
        options.WriteCopy = !m_settings.NoCopy;
        options.Repair = m_settings.Repair;
        options.StrictLineEnds = m_settings.StrictLineEnds;
        options.EntityChecks = !m_settings.NoEntityChecks;
        options.MaxFindings = m_settings.MaxFindings;
        options.FileSystem = &m_disk;
        options.ConvertLineEnds = m_settings.ConvertUnix;
        options.LockWait = m_environment.LockWait;
        // Wrapped so the engine always gets a callable, even when the environment gives no
        // LockWaiting.
        options.LockWaiting = [this, &path] {
            if (m_environment.LockWaiting)
                m_environment.LockWaiting(path);
        };
        options.Progress = [this, &path, &bytesRead](std::uint64_t done, std::uint64_t total) {
            bytesRead = done;
            m_progress.FileRead(path, done, total);
        };
        // Fills check.State and answers the outcome; from here on the verdict, failure and counts
        // are derived from both.
        check.Outcome = engine::ConvertAndScan(path, check.State, options);
        check.Converted = check.Outcome.Converted;
        // With --strict, warning findings count as faults too.
        check.Status = report::VerdictOf(check, m_settings.Strict);
        check.Failure = report::FailureOf(check);

        FileReport report;
        report.FileVerdict = check.Status;
        report.Status = ExitStatusOf(check.Status);
        report.Bytes = bytesRead;
        // Counts exist only when the scan produced a result; otherwise they stay zero in the
        // summary.
        if (check.Outcome.Result) {
            report.FindingCounts = CountsOf(check.Outcome.Findings);
            report.RepairCounts = CountsOf(check.Outcome.Repairs);
        }
        // Quiet returns only after status, verdict, counts and bytes are set, so the exit status
        // and the summary still count the file.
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
        // With SARIF the file's results go in Output and its notification beside them; Emitter
        // joins the results with commas and puts the notifications in the log's tail.
        if (m_settings.Form == OutputForm::Sarif) {
            report.Output = report::SarifResults(check, wording);
            report.Notification = report::SarifNotification(check);
            return report;
        }
        const bool json = m_settings.Form == OutputForm::Json;
        if (!json) {
            report.Output = Heading(path);
            // A file that was not read has no tree, only its heading and the message. A record
            // also comes with a failure after the reading: the tree tells what the file holds,
            // stderr what failed.
            if (!engine::ScanWentAhead(check.Outcome))
                return report;
        }
        // Captures copies rather than references, so the lambda can outlive this call when the
        // writing is put off.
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
        // Findings and repairs together; 8,000 findings and 3,000 repairs make 11,000, over the
        // limit, so that report is written later.
        const std::size_t kept =
            check.Outcome.Findings.KeptTotal() + check.Outcome.Repairs.KeptTotal();
        if (kept <= kFindingsWrittenInTurn) {
            std::ostringstream out;
            write(out, check);
            report.Output += std::move(out).str();
        } else {
            // std::function needs a copyable callable, so the FileCheck moves into a shared_ptr;
            // it lives until Emitter runs Write on the calling thread and drops the report.
            report.Write = [write, done = std::make_shared<const FileCheck>(std::move(check))](
                               std::ostream& out) { write(out, *done); };
        }
        return report;
    }

    const Settings& m_settings;
    const CheckEnvironment& m_environment;
    engine::Disk& m_disk;
    ProgressLine& m_progress;
};

// Writes the reports in the order found while they are made, and the run's beginning and end
// (the SARIF log's head and tail, the summary); answers the worst status.
class Emitter
{
  public:
    // The clock starts here; End reports the run's seconds from this moment.
    Emitter(std::ostream& out, std::ostream& err, ProgressLine& progress, const Settings& settings,
            const CheckEnvironment& environment)
        : m_out(out), m_err(err), m_progress(progress), m_settings(settings),
          m_environment(environment), m_start(std::chrono::steady_clock::now())
    {}

    // Only SARIF has a head to write; text and JSON begin directly with the first report.
    void Begin()
    {
        if (m_settings.Form != OutputForm::Sarif)
            return;
        const report::TextLookup lookup = [this](std::int32_t number) {
            return ui_text::LoadText(number, m_environment.Language);
        };
        const bool french = m_environment.Language == ui_text::Language::French;
        // The log's language is "fr" for French users and "en" otherwise.
        m_out << report::SarifHead(BREVANTIX_VERSION, french ? "fr" : "en", lookup);
    }

    // Writes the report of the next file.
    void Emit(FileReport report)
    {
        // Must be called in index order: m_verdicts is indexed by the order of the calls, and
        // SameAs names an index already written.
        m_status = Worse(m_status, report.Status);
        Verdict verdict = report.FileVerdict;
        if (report.SameAs) {
            // A repeated name reports the earlier file's verdict, so it counts in the summary as
            // sound or faulty like that file.
            verdict = static_cast<Verdict>(m_verdicts[*report.SameAs]);
            // Built here, not in Checker, because only now is the earlier file's verdict known.
            if (m_settings.Form == OutputForm::Json && !m_settings.Quiet)
                report.Output = SameAsJsonLine(report.Path, report.SameAsPath, verdict) + "\n";
        }
        // One byte a file: what a later name of the same file reports.
        m_verdicts.push_back(static_cast<std::uint8_t>(verdict));
        // Every report counts, a repeated name included, with the earlier file's verdict.
        m_summary.Add(verdict, report.FindingCounts, report.RepairCounts, report.Bytes);
        if (!report.Notification.empty())
            m_notifications.push_back(std::move(report.Notification));
        // Called for every report, with or without output, so the progress line counts each file
        // once.
        m_progress.FileDone(report.Bytes);
        // Nothing to print, e.g. under --quiet: the progress line is left as it is.
        if (report.Output.empty() && !report.Write && report.Messages.empty())
            return;
        // All printing for the report runs inside the progress line's Interrupt.
        m_progress.Interrupt([&] {
            if (!report.Output.empty() || report.Write) {
                // m_emitted counts only reports that print to stdout; with text, a blank line goes
                // before every tree but the first.
                if (m_settings.Form == OutputForm::Text && m_emitted++ > 0)
                    m_out << '\n';
                // Between SARIF results a comma is written, since Begin and End frame them as one
                // log.
                if (m_settings.Form == OutputForm::Sarif && m_emitted++ > 0)
                    m_out << ',';
                m_out << report.Output;
                // A large report's deferred writing follows Output, i.e. after its heading.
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

    // After the last report: the end of the SARIF log, the summary.
    void End()
    {
        // Measured before the tail is written, so the summary's time leaves out the final output.
        m_summary.Seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        // --summary overrides --quiet for the text totals.
        const bool quiet = m_settings.Quiet && !m_settings.Summary;
        switch (m_settings.Form) {
        case OutputForm::Sarif:
            // The tail carries the run's worst status, the notifications gathered in order and the
            // summary JSON when asked.
            m_out << report::SarifTail(static_cast<int>(m_status), m_notifications,
                                       m_settings.Summary ? SummaryJson(m_summary) : "");
            break;
        case OutputForm::Json:
            if (m_settings.Summary)
                m_out << SummaryJson(m_summary) << '\n';
            break;
        case OutputForm::Text:
            // In text the totals go to stderr when the run may check several files or --summary
            // asks, after stdout is flushed.
            if (!quiet && (m_settings.Headings || m_settings.Summary)) {
                m_out.flush();
                m_err << SummaryText(m_summary) << std::flush;
            }
            break;
        }
    }

    // The worst status of the reports emitted so far; after End, that of the whole run.
    ExitStatus Status() const { return m_status; }

  private:
    std::ostream& m_out;
    std::ostream& m_err;
    ProgressLine& m_progress;
    const Settings& m_settings;
    const CheckEnvironment& m_environment;
    std::chrono::steady_clock::time_point m_start;
    // One byte per report, indexed like the tasks, so the memory stays small on long runs.
    std::vector<std::uint8_t> m_verdicts; // of the reports written so far
    std::vector<std::string> m_notifications;
    RunSummary m_summary;
    // Reports that printed to stdout, for the separators.
    std::size_t m_emitted = 0;
    ExitStatus m_status = ExitStatus::Clean;
};

// The tasks of a run from its names: each name planned as it comes, in the order found.
class TaskMaker
{
  public:
    // Only the calling thread of CheckStream calls Next, so names are planned one at a time in
    // index order and the planner needs no lock.
    TaskMaker(NameSource& names, BatchPlanner& planner) : m_names(names), m_planner(planner) {}

    // Answers false once the names run out; otherwise fills task with the next index, name and
    // plan.
    bool Next(Task& task)
    {
        FoundName found;
        if (!m_names.Next(found))
            return false;
        // Every name takes the next index, failures included, so indexes stay consecutive for the
        // window and for SameAs.
        task.Index = m_made++;
        task.Path = std::move(found.Path);
        task.Failure = std::move(found.Failure);
        // A folder that could not be read takes an index of its own, but no place in the plan.
        task.Plan = task.Failure.empty() ? m_planner.Plan(task.Path, task.Index) : PlannedFile{};
        return true;
    }

  private:
    NameSource& m_names;
    BatchPlanner& m_planner;
    std::size_t m_made = 0;
};

// Checks the names as they come on `jobs` threads, the calling thread being one of them: it
// takes the names, writes the reports in order and, while the next report to write is not
// ready, checks a file itself rather than sleep (a wait per small file would cost more than the
// file). At most a few names per thread are between being taken and being written, so that the
// memory of a run does not grow with its files.
void CheckStream(const Checker& checker, TaskMaker& tasks, std::size_t jobs, Emitter& emitter,
                 ProgressLine& progress)
{
    // The most tasks taken but not yet written: with 8 jobs, 36; this bounds the queue and the
    // finished reports held in memory.
    const std::size_t window = 4 * jobs + 4;
    std::mutex mutex;
    std::condition_variable workAvailable;
    std::condition_variable reportReady;
    std::deque<Task> waiting;                // taken, not yet being checked
    std::map<std::size_t, FileReport> ready; // checked, not yet written
    // Set only after the last report is written; workers exit when it is set and the queue is
    // empty.
    bool noMoreWork = false;

    // Each worker takes the oldest queued task, checks it outside the lock and files the report
    // under its index.
    const auto worker = [&] {
        for (;;) {
            Task task;
            {
                std::unique_lock lock(mutex);
                // Sleeps until there is work or the run is over; work left in the queue is still
                // taken after noMoreWork.
                workAvailable.wait(lock, [&] { return !waiting.empty() || noMoreWork; });
                if (waiting.empty())
                    return;
                task = std::move(waiting.front());
                waiting.pop_front();
            }
            FileReport report = checker.Check(task);
            {
                std::lock_guard lock(mutex);
                ready.emplace(task.Index, std::move(report));
            }
            // Wakes the calling thread in case it waits for exactly this report.
            reportReady.notify_one();
        }
    };
    std::vector<std::thread> workers;
    // jobs is at least 1, so jobs - 1 cannot wrap around.
    workers.reserve(jobs - 1);
    try {
        // The calling thread counts as one of the jobs, so jobs - 1 threads are started; with
        // --jobs 1 none are.
        while (workers.size() + 1 < jobs)
            workers.emplace_back(worker);
    } catch (const std::system_error&) {
        // Fewer threads than asked for: those that started do the work.
    }

    // Indexes start at 0 and are consecutive, so `written` is also the index of the next report to
    // print.
    std::size_t taken = 0;
    std::size_t written = 0;
    bool namesLeft = true;
    for (;;) {
        // Takes names while the window has room; once it is full, no name is read until a report
        // is written.
        while (namesLeft && taken - written < window) {
            Task task;
            if (!tasks.Next(task)) {
                namesLeft = false;
                break;
            }
            // The progress line learns of each name as it is taken, before it is checked.
            progress.FileFound();
            ++taken;
            {
                std::lock_guard lock(mutex);
                waiting.push_back(std::move(task));
            }
            workAvailable.notify_one();
        }
        // The loop ends only when the names are exhausted and every taken task has been written.
        if (!namesLeft && written == taken)
            break;
        std::optional<FileReport> next;
        std::optional<Task> own;
        {
            std::lock_guard lock(mutex);
            // Writing the next report in order comes first; otherwise the calling thread takes a
            // queued task and checks it rather than wait.
            if (const auto at = ready.find(written); at != ready.end()) {
                next = std::move(at->second);
                ready.erase(at);
            } else if (!waiting.empty()) {
                own = std::move(waiting.front());
                waiting.pop_front();
            }
        }
        if (next) {
            emitter.Emit(std::move(*next));
            ++written;
            continue;
        }
        if (own) {
            // Checked outside the lock; the report goes into `ready` under the lock, and the next
            // round writes it once its index comes up.
            FileReport report = checker.Check(*own);
            std::lock_guard lock(mutex);
            ready.emplace(own->Index, std::move(report));
            continue;
        }
        // Reached only when the queue is empty and the report for `written` is not ready, so a
        // worker is checking that very task and will signal.
        std::unique_lock lock(mutex);
        reportReady.wait(lock, [&] { return ready.contains(written); });
    }
    {
        // Set under the lock so a worker cannot test the condition between the change and the
        // notify.
        std::lock_guard lock(mutex);
        noMoreWork = true;
    }
    // Wakes every idle worker so each sees the flag and returns before the join.
    workAvailable.notify_all();
    for (auto& thread : workers)
        thread.join();
}

} // namespace

CheckEnvironment CurrentEnvironment()
{
    // The defaults of a real run; tests and callers may build their own environment instead.
    CheckEnvironment environment;
    environment.Language = ui_text::UserLanguage();
    environment.StderrIsTerminal = StderrIsTerminal();
    // hardware_concurrency may answer 0 when it cannot tell, hence at least 1.
    environment.Cores = std::max(1u, std::thread::hardware_concurrency());
    // The stream "--files-from -" reads.
    environment.Input = &std::cin;
    return environment;
}

namespace {

// A whole number of type T and at least `least`, as an option's value.
template <class T> CLI::Validator WholeNumberOfAtLeast(T least)
{
    // Returning an empty string accepts the value, as CLI11 validators do; any other string is the
    // error shown.
    return CLI::Validator(
        [least](std::string& text) {
            T value = 0;
            const auto [end, error] =
                std::from_chars(text.data(), text.data() + text.size(), value);
            // The whole text must be a number: "12x" fails on the end test, "-1" fails to parse
            // for an unsigned T, and too large a value gives an error code.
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
    // Options are declared in the order --help lists them.
    app.footer(kFooter);
    app.set_help_flag("-h,--help", "Print this help and exit");
    app.set_version_flag("--version", std::string(kProgram) + " " + BREVANTIX_VERSION,
                         "Print the program's version and exit");
    app.add_flag("--json", settings.Json, "Print one JSON object per file (--format json)");
    app.add_option("--format", settings.Format,
                   "text (trees), json (JSON Lines) or sarif (one SARIF 2.1.0 log)")
        ->type_name("FORM")
        ->check(CLI::IsMember({"text", "json", "sarif"}));
    app.add_flag("--summary", settings.Summary, "End with the run's totals (json: a last line)");
    app.add_flag("-r,--recursive", settings.Recursive,
                 "Check the IGES files below each folder (links to folders not followed)");
    // Splits "igs,IGES" into two values at the comma; no extra arguments, so file names after
    // --ext are not taken as extensions.
    app.add_option("--ext", settings.Extensions,
                   "The extensions -r takes, any case (default: igs,iges)")
        ->type_name("EXT,...")
        ->allow_extra_args(false)
        ->delimiter(',')
        ->check(CLI::Validator(
            [](std::string& text) {
                // Rejects an empty extension, as from "igs,,iges", and a lone dot.
                return text.empty() || text == "." ? std::string("an extension is empty")
                                                   : std::string();
            },
            ""));
    app.add_option("--files-from", settings.FilesFrom,
                   "Also check the files named in FILE, one a line (- for stdin)")
        ->type_name("FILE");
    app.add_flag("-0,--null", settings.NullSeparated,
                 "The names of --files-from end with NUL (as for xargs -0)");
    app.add_flag("--replace", settings.Replace,
                 "A file with faults: the copy takes its name, it becomes STEM.back");
    app.add_flag("--convert-unix", settings.ConvertUnix,
                 "First convert Unix line ends (LF) to CR LF, rewriting the file");
    app.add_flag("--no-copy", settings.NoCopy,
                 "Write no mended copy at all (read-only; not with --replace)");
    app.add_flag("--repair", settings.Repair,
                 "Repair in the mended copy what the file itself confirms (pointers, counts, "
                 "order, types); each repair is reported");
    // Validated to be 1 or more; the default comes from the core count set in RunCheck.
    app.add_option("--jobs", settings.Jobs, "Check N files in parallel (default: number of cores)")
        ->type_name("N")
        ->check(WholeNumberOfAtLeast<int>(1));
    app.add_flag("--quiet", settings.Quiet,
                 "Print nothing, only the exit status (not with --json)");
    app.add_flag("--strict", settings.Strict,
                 "Warnings count as faults for the exit status (notices never do)");
    app.add_flag("--strict-line-ends", settings.StrictLineEnds,
                 "Read line ends exactly as written: a file with LF line ends reads as one line");
    app.add_flag("--no-entity-checks", settings.NoEntityChecks,
                 "Check the cards only: leave out the checks inside entities (parameter data, D "
                 "fields, form numbers)");
    // Validated as a whole number, 0 included, which keeps all findings.
    app.add_option("--max-findings", settings.MaxFindings,
                   "Keep at most N findings of each kind, 0 for all (default 100; counts are "
                   "always exact)")
        ->type_name("N")
        ->check(WholeNumberOfAtLeast<std::size_t>(0));
    // The positional names; an empty type name leaves the placeholder out of the help's usage
    // line.
    app.add_option("FILE", settings.Files, "IGES files (with -r, folders) to check")->type_name("");
}

// Checks the files the settings name and writes their reports; answers the exit status.
ExitStatus CheckFiles(const Settings& settings, std::ostream& out, std::ostream& err,
                      const CheckEnvironment& environment)
{
    // The names come from the arguments first, then the list, as NameSource reads them.
    NameSourceSettings names;
    names.Arguments = settings.Files;
    names.Recursive = settings.Recursive;
    names.Extensions = settings.Extensions;
    // -0 gives NUL-ended names, otherwise one name per line.
    names.Separator = settings.NullSeparated ? '\0' : '\n';
    // Declared here so it outlives the whole run: names.List points to it until CheckStream is
    // done.
    std::ifstream listFile;
    if (!settings.FilesFrom.empty()) {
        names.ListName = settings.FilesFrom;
        // "-" reads standard input from the environment, shown in messages as "(standard input)".
        if (settings.FilesFrom == "-") {
            names.List = environment.Input;
            names.ListName = "(standard input)";
        } else {
            // Opened in binary so the list's bytes reach NameSource untranslated.
            listFile.open(std::filesystem::path(settings.FilesFrom), std::ios::binary);
            if (!listFile) {
                std::string why = std::error_code(errno, std::generic_category()).message();
                // Only an ASCII capital in front is lowered, so "No such file or directory" reads
                // "no such file or directory" after the colon.
                if (!why.empty() && why[0] >= 'A' && why[0] <= 'Z')
                    why[0] = static_cast<char>(why[0] - 'A' + 'a');
                err << Message(settings.FilesFrom + ": cannot open the list of files: " + why)
                    << std::flush;
                // Nothing is checked and no output starts: the run ends with exit status 2.
                return ExitStatus::NotAnalysed;
            }
            names.List = &listFile;
        }
    }
    // Only for runs that may check several files.
    if (settings.Headings)
        KeepFreedMemoryForReuse();
    // Never fewer than one job.
    const std::size_t jobs = static_cast<std::size_t>(std::max(1, settings.Jobs));
    // Progress is drawn only on a terminal and never under --quiet.
    ProgressLine progress(err, environment.StderrIsTerminal && !settings.Quiet, 0);
    // An environment may supply its own disk and folder lister; otherwise the system ones are
    // used.
    engine::Disk& disk = environment.FileSystem ? *environment.FileSystem : engine::SystemDisk();
    FolderLister& lister = environment.Folders ? *environment.Folders : SystemFolderLister();
    NameSource source(std::move(names), lister);
    // Copy is off with --no-copy, so the planner then only tells files apart by identity.
    BatchPlanner planner(BatchWrites{!settings.NoCopy, settings.Replace}, disk);
    TaskMaker tasks(source, planner);
    const Checker checker(settings, environment, disk, progress);
    Emitter emitter(out, err, progress, settings, environment);
    // The SARIF head must come before the first report, and the progress line must end before the
    // totals are written.
    emitter.Begin();
    CheckStream(checker, tasks, jobs, emitter, progress);
    progress.End();
    emitter.End();

    ExitStatus status = emitter.Status();
    // A failed flush of stdout is reported and makes the status at least 2; under --quiet nothing
    // is written to stdout, so it is not tested.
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
    // Set before parsing so that --jobs replaces it.
    settings.Jobs = static_cast<int>(std::max(1u, environment.Cores));
    CLI::App app(kDescription, kProgram);
    DeclareOptions(app, settings);
    try {
        // CLI11's parse of a vector takes the arguments last first, so the list is reversed.
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        app.parse(reversed);
        // Checked here rather than by CLI11, whose help would list the pairs on every option.
        if (settings.Json && settings.Quiet)
            throw CLI::ExcludesError("--json and --quiet exclude each other",
                                     CLI::ExitCodes::ExcludesError);
        // Replacing the file needs the copy that --no-copy forbids.
        if (settings.Replace && settings.NoCopy)
            throw CLI::ExcludesError("--replace and --no-copy exclude each other",
                                     CLI::ExitCodes::ExcludesError);
        // --json goes with --format json or the default text; --format sarif with --json is
        // refused.
        if (settings.Json && settings.Format != "text" && settings.Format != "json")
            throw CLI::ExcludesError("--json and --format " + settings.Format +
                                         " exclude each other",
                                     CLI::ExitCodes::ExcludesError);
        // --json wins over the default --format text, so "--json" alone gives JSON Lines.
        settings.Form = settings.Json || settings.Format == "json" ? OutputForm::Json
                        : settings.Format == "sarif"               ? OutputForm::Sarif
                                                                   : OutputForm::Text;
        // Keeps Json in step with the final form for any code that reads it.
        settings.Json = settings.Form == OutputForm::Json;
        // --json with --quiet was already refused above with its own message; this catches
        // --format json or sarif with --quiet.
        if (settings.Quiet && settings.Form != OutputForm::Text)
            throw CLI::ExcludesError("--quiet and --format " + settings.Format +
                                         " exclude each other",
                                     CLI::ExitCodes::ExcludesError);
        // Without names from the arguments or a list there is nothing to check: a usage error.
        if (settings.Files.empty() && settings.FilesFrom.empty())
            throw CLI::RequiredError("FILE (or --files-from)");
        if (settings.NullSeparated && settings.FilesFrom.empty())
            throw CLI::ValidationError("--null", "--null needs --files-from");
        // Even a list naming one file, or a folder holding one, gives headings, since the count is
        // not known before the run.
        settings.Headings =
            settings.Files.size() > 1 || settings.Recursive || !settings.FilesFrom.empty();
    } catch (const CLI::CallForHelp&) {
        // Help and version go to stdout with exit status 0.
        out << app.help() << std::flush;
        return static_cast<int>(ExitStatus::Clean);
    } catch (const CLI::CallForVersion& e) {
        out << e.what() << '\n' << std::flush;
        return static_cast<int>(ExitStatus::Clean);
    } catch (const CLI::ParseError& e) {
        // Usage errors are one escaped line plus a hint, with exit status 64.
        err << kProgram << ": " << VisibleText(OneLine(e.what())) << '\n'
            << "Try '" << kProgram << " --help' for more information.\n"
            << std::flush;
        return static_cast<int>(ExitStatus::Usage);
    }

    // Reached only when parsing succeeded.
    return static_cast<int>(CheckFiles(settings, out, err, environment));
}

} // namespace cli
