// The desktop program on a real X server: a virtual one (Xvfb) that this test program starts on a
// free display for itself and stops at the end. The widget tests run on Qt's offscreen platform,
// which has no windows to map; here the windows are real X windows, looked at through Xlib as
// any other client sees them. Every test is skipped when Xvfb is not installed.

#include "app/event_waits.h"
#include "app/file_line_view.h"
#include "app/release_main.h"
#include "app/test_support.h"
#include "app/test_window.h"
#include "testing/wait.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace app {
namespace {

namespace fs = std::filesystem;

// The tree node looked for after the program opened the faulty file: the tally's slot 3.
constexpr const char* kSearchedNodeText = "characters, longer than 80";

// How long a program started by the test may take to show its message box and to end once it is
// closed: more than testing/wait.h gives, as it starts a whole program (a sanitizer build of it,
// on a loaded machine); a working program needs well under a second.
constexpr std::chrono::seconds kProgramPatience{60};

using testing::WaitFor;
using testing_support::kPatienceMs;
using testing_support::WaitUntil;

std::optional<std::string> FindProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::string candidate = folders.substr(start, end - start) + "/" + name;
        if (end > start && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

// A child process started from argument and environment lists, ended with the test program
// (PR_SET_PDEATHSIG) if it outlives it. Its standard output and error go to `log`.
pid_t Spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
            const std::string& log, int keepOpen = -1)
{
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& variable : environment)
        envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    // Only calls that are safe between fork and exec from here on.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent)
        _exit(127);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (out >= 0) {
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
    }
    for (int fd = 3; fd < 256; ++fd) {
        if (fd != keepOpen)
            close(fd);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
}

// Xvfb on the first free display, found by the server itself (-displayfd).
class VirtualServer
{
  public:
    VirtualServer()
    {
        const auto program = FindProgram("Xvfb");
        if (!program) {
            m_problem = "Xvfb is not installed";
            return;
        }
        int ends[2];
        if (pipe(ends) != 0) {
            m_problem = "no pipe for Xvfb";
            return;
        }
        fcntl(ends[0], F_SETFD, FD_CLOEXEC);
        m_pid = Spawn({*program, "-displayfd", std::to_string(ends[1]), "-nolisten", "tcp",
                       "-screen", "0", "1280x1024x24"},
                      {"PATH=/usr/bin:/bin"}, "/dev/null", ends[1]);
        close(ends[1]);
        // The server writes its display number once it accepts clients.
        std::string number;
        char c = 0;
        while (read(ends[0], &c, 1) == 1 && c != '\n')
            number.push_back(c);
        close(ends[0]);
        if (number.empty()) {
            m_problem = "Xvfb did not start";
            return;
        }
        m_display = ":" + number;
    }

    ~VirtualServer()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }

    VirtualServer(const VirtualServer&) = delete;
    VirtualServer& operator=(const VirtualServer&) = delete;

    bool Running() const { return !m_display.empty(); }
    const std::string& Display() const { return m_display; }
    const std::string& Problem() const { return m_problem; }

  private:
    pid_t m_pid = -1;
    std::string m_display;
    std::string m_problem;
};

VirtualServer* g_server = nullptr;

#define SKIP_WITHOUT_SERVER()                                                                      \
    do {                                                                                           \
        if (g_server == nullptr || !g_server->Running())                                           \
            GTEST_SKIP() << (g_server ? g_server->Problem() : std::string("no X server"));         \
    } while (false)

class ScopedEnv
{
  public:
    ScopedEnv(const char* name, const std::string& value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// A top-level window as another client of the server sees it.
struct ServerWindow
{
    ::Window Id = 0;
    bool Viewable = false;
    long Pid = 0;
    std::string Title;
    std::string Utf8Title; // _NET_WM_NAME, the title as the desktop shows it
    std::string Type;      // the first of _NET_WM_WINDOW_TYPE, e.g. "_NET_WM_WINDOW_TYPE_DIALOG"
};

// A connection of the test's own to the server.
class ServerView
{
  public:
    explicit ServerView(const std::string& display) : m_display(XOpenDisplay(display.c_str()))
    {
        XSetErrorHandler(IgnoreErrors);
    }
    ~ServerView()
    {
        if (m_display != nullptr)
            XCloseDisplay(m_display);
    }
    ServerView(const ServerView&) = delete;
    ServerView& operator=(const ServerView&) = delete;

    bool Connected() const { return m_display != nullptr; }

    // The children of the root window: without a window manager, every top-level window.
    std::vector<ServerWindow> TopLevelWindows()
    {
        std::vector<ServerWindow> windows;
        ::Window root = 0;
        ::Window parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children,
                       &count) == 0)
            return windows;
        for (unsigned int i = 0; i < count; ++i)
            windows.push_back(Describe(children[i]));
        if (children != nullptr)
            XFree(children);
        return windows;
    }

    ServerWindow Describe(::Window id)
    {
        ServerWindow window;
        window.Id = id;
        XWindowAttributes attributes{};
        window.Viewable = XGetWindowAttributes(m_display, id, &attributes) != 0 &&
                          attributes.map_state == IsViewable;
        if (const auto pid = Cardinals(id, "_NET_WM_PID", XA_CARDINAL); !pid.empty())
            window.Pid = pid.front();
        if (const auto types = Cardinals(id, "_NET_WM_WINDOW_TYPE", XA_ATOM); !types.empty()) {
            if (char* name = XGetAtomName(m_display, static_cast<Atom>(types.front()))) {
                window.Type = name;
                XFree(name);
            }
        }
        char* title = nullptr;
        if (XFetchName(m_display, id, &title) != 0 && title != nullptr) {
            window.Title = title;
            XFree(title);
        }
        window.Utf8Title = Text(id, "_NET_WM_NAME", XInternAtom(m_display, "UTF8_STRING", False));
        return window;
    }

    // Presses and releases a key on a window, as the server delivers a key typed there.
    void PressKey(::Window id, KeySym symbol, unsigned int modifiers = 0)
    {
        for (const int type : {KeyPress, KeyRelease}) {
            XEvent event{};
            event.xkey.type = type;
            event.xkey.display = m_display;
            event.xkey.window = id;
            event.xkey.root = DefaultRootWindow(m_display);
            event.xkey.subwindow = None;
            event.xkey.time = CurrentTime;
            event.xkey.same_screen = True;
            event.xkey.keycode = XKeysymToKeycode(m_display, symbol);
            event.xkey.state = modifiers;
            XSendEvent(m_display, id, True, type == KeyPress ? KeyPressMask : KeyReleaseMask,
                       &event);
        }
        XFlush(m_display);
    }

    // Asks a window to close, as a window manager's close button does.
    void RequestClose(::Window id)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = id;
        event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] =
            static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_display, id, False, NoEventMask, &event);
        XFlush(m_display);
    }

  private:
    static int IgnoreErrors(::Display*, XErrorEvent*) { return 0; }

    std::string Text(::Window id, const char* property, Atom type)
    {
        std::string text;
        Atom actualType = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_display, id, XInternAtom(m_display, property, False), 0, 1024,
                               False, type, &actualType, &format, &count, &after,
                               &data) == Success &&
            data != nullptr && format == 8)
            text.assign(reinterpret_cast<const char*>(data), count);
        if (data != nullptr)
            XFree(data);
        return text;
    }

    std::vector<long> Cardinals(::Window id, const char* property, Atom type)
    {
        std::vector<long> values;
        Atom actualType = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_display, id, XInternAtom(m_display, property, False), 0, 16, False,
                               type, &actualType, &format, &count, &after, &data) == Success &&
            data != nullptr && format == 32) {
            const auto* items = reinterpret_cast<const long*>(data);
            values.assign(items, items + count);
        }
        if (data != nullptr)
            XFree(data);
        return values;
    }

    ::Display* m_display;
};

std::string RegistryFile(const fs::path& folder, bool autoClose)
{
    const fs::path file = folder / "registry.reg";
    std::string text = "REGEDIT4\n\n"
                       "[HKEY_CURRENT_USER\\Control Panel\\International]\n"
                       "\"sDecimal\"=\".\"\n";
    if (autoClose)
        text += "\n[HKEY_CURRENT_USER\\SOFTWARE\\Brevantix V1.00\\Settings]\n"
                "\"FermetureAutomatique\"=\"True\"\n";
    testing::WriteBytes(file, text);
    return file.string();
}

const QTreeWidgetItem* FindNode(const QTreeWidget& tree, const QString& text)
{
    for (QTreeWidgetItemIterator it(const_cast<QTreeWidget*>(&tree)); *it != nullptr; ++it) {
        if ((*it)->text(0).contains(text))
            return *it;
    }
    return nullptr;
}

// The program, started on the faulty file, shows its tree in a mapped window; the tally's node
// for the overlong line is in it; Ctrl+Q, the X11 Quit key, ends the program and unmaps the
// window.
TEST(X11EndToEndTest, ProgramShowsTheFaultInItsTreeAndQuitsWithCtrlQ)
{
    SKIP_WITHOUT_SERVER();
    testing::TempFolder folder;
    const fs::path file = testing::FaultyCopy(folder.Path());
    ScopedEnv registry("BREVANTIX_REGISTRY", RegistryFile(folder.Path(), false));
    // The unattended run moves the current folder to the file's; come back afterwards.
    testing::CurrentFolder here(fs::current_path());

    ReleaseMain window(file.string());
    ASSERT_FALSE(window.HasEnded());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kPatienceMs));

    ServerView server(g_server->Display());
    ASSERT_TRUE(server.Connected());
    const auto id = static_cast<::Window>(window.winId());
    // What another client sees is the server's state, which follows the program's requests.
    EXPECT_TRUE(WaitFor([&] { return server.Describe(id).Viewable; }))
        << "the window is not on the screen";
    const ServerWindow shown = server.Describe(id);
    // The title names the file after the program's own.
    EXPECT_EQ(shown.Utf8Title, "Analyse Fichier \xE2\x80\x94 faulty.igs");
    EXPECT_EQ(shown.Pid, static_cast<long>(getpid()));

    auto* tree = window.findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
    ASSERT_NE(tree, nullptr);
    const QTreeWidgetItem* node = FindNode(*tree, QString::fromLatin1(kSearchedNodeText));
    ASSERT_NE(node, nullptr) << "no node with \"" << kSearchedNodeText << "\" in the tree";
    // A finding: the overlong line with its number, under the tally's node of its kind.
    EXPECT_TRUE(node->text(0).startsWith("Line ")) << node->text(0).toStdString();
    ASSERT_NE(node->parent(), nullptr);
    EXPECT_EQ(node->parent()->text(0), "1 Line longer than 80 Characteres (1)");
    // The view scrolls once it has laid its items out in the size the server gave the window.
    tree->scrollToItem(node);
    EXPECT_TRUE(WaitFor([&] {
        return tree->viewport()->rect().intersects(tree->visualItemRect(node));
    })) << "the node is not scrolled into view";
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("StatusLine"))->text(),
              "faulty.igs: 2 error(s) found, mended copy kept as faulty_Modi.igs");

    const QKeySequence quit(QKeySequence::Quit);
    EXPECT_EQ(quit.toString(QKeySequence::PortableText), "Ctrl+Q");
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, kPatienceMs));
    QTest::keySequence(&window, quit);
    EXPECT_TRUE(window.HasEnded());
    // Unmapped once the server has taken the program's request; another client learns it later.
    EXPECT_TRUE(WaitFor([&] { return !server.Describe(shown.Id).Viewable; }))
        << "the window is still on the screen after Ctrl+Q";
}

// F8, typed on the X server, selects the first finding in file order, the overlong first card,
// and the view beside the tree shows that card's text with the line marked.
TEST(X11EndToEndTest, F8ShowsTheFaultyLineBesideTheTree)
{
    SKIP_WITHOUT_SERVER();
    testing::TempFolder folder;
    const fs::path file = testing::FaultyCopy(folder.Path());
    const std::string bytes = testing::ReadBytes(file);
    const QString faultyCard = QString::fromLatin1(bytes.substr(0, bytes.find("\r\n")));
    ASSERT_EQ(faultyCard.size(), 81);
    ScopedEnv registry("BREVANTIX_REGISTRY", RegistryFile(folder.Path(), false));
    testing::CurrentFolder here(fs::current_path());

    ReleaseMain window(file.string());
    ASSERT_FALSE(window.HasEnded());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kPatienceMs));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, kPatienceMs));
    auto* view = window.findChild<FileLineView*>(QStringLiteral("LineView"));
    ASSERT_NE(view, nullptr);
    auto* tree = window.findChild<QTreeWidget*>(QStringLiteral("TreeView1"));
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(view->MarkedLine(), 0u);

    ServerView server(g_server->Display());
    ASSERT_TRUE(server.Connected());
    server.PressKey(static_cast<::Window>(window.winId()), XK_F8);
    ASSERT_TRUE(WaitFor([&] { return view->MarkedLine() == 1 && !view->Waiting(); }))
        << "F8 did not show the first finding's line";
    EXPECT_EQ(view->LineText(1), faultyCard);
    EXPECT_TRUE(view->toPlainText().contains(faultyCard));
    EXPECT_TRUE(WaitFor([&] { return view->LineIsVisible(1); }));
    ASSERT_NE(tree->currentItem(), nullptr);
    EXPECT_TRUE(tree->currentItem()->text(0).startsWith("Line 1: "))
        << tree->currentItem()->text(0).toStdString();
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("FindingPosition"))->text(),
              "Finding 1 of 2");
    window.close();
}

// Ctrl+Shift+S, typed on a bare X server (no desktop, so no theme that gives Save As a key),
// asks where to save the report; the File menu shows the key beside the command.
TEST(X11EndToEndTest, CtrlShiftSSavesTheReportWithoutADesktop)
{
    SKIP_WITHOUT_SERVER();
    testing::TempFolder folder;
    const fs::path file = testing::FaultyCopy(folder.Path());
    testing::CurrentFolder here(fs::current_path());
    auto test = testing::MakeTestWindow(ui_text::Language::Neutral, file.string());
    ReleaseMain& window = *test.Window;
    ASSERT_FALSE(window.HasEnded());
    auto* saveReport = window.findChild<QAction*>(QStringLiteral("mnuSaveReport"));
    ASSERT_NE(saveReport, nullptr);
    EXPECT_TRUE(saveReport->isEnabled());
    EXPECT_EQ(saveReport->shortcut().toString(QKeySequence::PortableText), "Ctrl+Shift+S");
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kPatienceMs));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, kPatienceMs));

    ServerView server(g_server->Display());
    ASSERT_TRUE(server.Connected());
    server.PressKey(static_cast<::Window>(window.winId()), XK_S, ControlMask | ShiftMask);
    ASSERT_TRUE(WaitFor([&] { return !test.Dialogs->Questions.empty(); }))
        << "Ctrl+Shift+S did not ask where to save the report";
    EXPECT_EQ(test.Dialogs->Questions.front().InitialName,
              (folder.Path() / "faulty.json").string());
    window.close();
}

// The unattended run with the auto-close option, from the installed program's point of view:
// the only window it ever maps is its message box; closing that box ends the program.
TEST(X11EndToEndTest, UnattendedRunMapsOnlyItsMessageBox)
{
    SKIP_WITHOUT_SERVER();
    testing::TempFolder folder;
    const fs::path faulty = testing::FaultyCopy(folder.Path());
    const fs::path sound = testing::CopyFixture("bracket.igs", folder.Path());
    fs::create_directory(folder.Path() / "folder.igs");
    const std::string registry = RegistryFile(folder.Path(), true);
    const fs::path runtime = folder.Path() / "runtime";
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all);

    // It ends with the status brevantix-check gives the file.
    const struct
    {
        const char* Name;
        fs::path Path;
        bool Analysed;
        int ExitCode;
    } cases[] = {
        {"a file with faults", faulty, true, 1},
        {"a sound file", sound, true, 0},
        {"a folder", folder.Path() / "folder.igs", false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string log = (folder.Path() / "program.log").string();
        std::vector<std::string> environment = {
            "DISPLAY=" + g_server->Display(),
            "BREVANTIX_REGISTRY=" + registry,
            "LC_ALL=C.UTF-8",
            "QT_QPA_PLATFORM=xcb",
            "XDG_RUNTIME_DIR=" + runtime.string(),
            "HOME=" + folder.Path().string(),
        };
        // A sanitizer build of the program reads its settings from these.
        for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"}) {
            if (const char* value = std::getenv(name))
                environment.push_back(std::string(name) + "=" + value);
        }
        const pid_t pid = Spawn({BREVANTIX_PROGRAM, c.Path.string()}, environment, log);
        ASSERT_GT(pid, 0);
        ServerView server(g_server->Display());
        ASSERT_TRUE(server.Connected());

        // Watch the program's windows until its message box is on the screen (or it ended).
        std::optional<ServerWindow> box;
        std::vector<ServerWindow> mapped;
        int status = 0;
        bool exited = false;
        WaitUntil(
            [&] {
                mapped.clear();
                for (const ServerWindow& window : server.TopLevelWindows()) {
                    if (window.Pid != pid || !window.Viewable)
                        continue;
                    mapped.push_back(window);
                    if (window.Type == "_NET_WM_WINDOW_TYPE_DIALOG")
                        box = window;
                }
                exited = waitpid(pid, &status, WNOHANG) == pid;
                return box || exited;
            },
            kProgramPatience);
        if (!box && !exited)
            kill(pid, SIGKILL);
        ASSERT_TRUE(box) << "no message box appeared; the program's output:\n"
                         << testing::ReadBytes(log);
        EXPECT_EQ(box->Title, "Brevantix");
        // The message box and nothing else: no main window behind it.
        ASSERT_EQ(mapped.size(), 1u);
        EXPECT_EQ(mapped.front().Id, box->Id);

        server.RequestClose(box->Id);
        // Already reaped when it ended as its box appeared.
        exited = exited ||
                 WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, kProgramPatience);
        if (!exited) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        ASSERT_TRUE(exited) << "the program did not end when its message box was closed";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.ExitCode)
            << "the program ended with " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
        // The scan wrote its output before the program ended.
        if (c.Analysed && c.ExitCode == 1) {
            EXPECT_TRUE(fs::exists(folder.Path() / "faulty_Modi.igs"));
        }
    }
}

} // namespace
} // namespace app

int main(int argc, char* argv[])
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (test discovery) needs no server.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    app::VirtualServer server;
    app::g_server = &server;
    // The neutral texts, and a decimal point from the locale.
    setenv("LC_ALL", "C.UTF-8", 1);
    if (server.Running()) {
        setenv("DISPLAY", server.Display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    } else {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
