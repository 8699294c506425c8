/*
 * Tests the file-backed registry store, first by running the shared registry contract suite
 * against it and then by checking behaviour that only a file brings. Each fixture test gets a
 * fresh temporary folder, and ReadFile and WriteFile compare and plant raw store bytes. The tests
 * cover when the file and its lock appear, paths that can't be used, stores that refuse writes,
 * and hand-written, random, garbled or cut-off content that a write must keep. They also cover
 * key-path spelling, the decimal separator taken from the locale, links and permissions, the
 * default path from the environment, and two processes writing at once.
 */
#include "registry_contract_test.h"
#include "test_support.h"

#include "settings/decimal_check.h"
#include "settings/file_store.h"
#include "settings/options.h"
#include "settings/registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace settings::testing {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& file)
{
    // Binary mode keeps CR LF and every other byte as it is, so expected texts are compared
    // exactly.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& file, const std::string& text)
{
    // The temporary stream is destroyed at the end of this statement, which flushes and closes it,
    // so the file is complete when WriteFile returns.
    std::ofstream(file, std::ios::binary) << text;
}

// Gives the decimal-separator source passed to FileStore, so results don't depend on the machine's
// locale. Only the pointer is captured, so the text must outlive the callable; every caller passes
// a string literal.
std::function<std::string()> Point(const char* point)
{
    return [point] { return std::string(point); };
}

// Root can write anywhere it has a path to, whatever the permissions say. So a lock that is a
// folder stands for a store that can't be written: the store reads, every write is refused.
void RefuseWrites(const fs::path& store)
{
    // The lock sits beside the store under the store's name plus ".lock", the same file the first
    // test finds after a write.
    const fs::path lock = store.string() + ".lock";
    // A plain lock file may already exist from earlier writes, and create_directory does not
    // replace it, so it is removed first.
    fs::remove(lock);
    fs::create_directory(lock);
}

std::unique_ptr<ContractSandbox> MakeFileStoreSandbox()
{
    // Shared, so the cleanup callable below can hold the folder and keep it on disk for as long as
    // the sandbox lives.
    auto folder = std::make_shared<TempFolder>();
    const fs::path store = folder->Path() / "registry.reg";
    auto sandbox = std::make_unique<ContractSandbox>();
    // The separator is fixed to "." so the contract results are the same on any machine.
    sandbox->registry = std::make_unique<FileStore>(store, Point("."));
    sandbox->base = "Software\\Brevantix contract";
    sandbox->denyWrites = [store] { RefuseWrites(store); };
    // The body is empty on purpose: capturing `folder` is what keeps the temporary folder alive
    // until cleanup is destroyed.
    sandbox->cleanup = [folder] {};
    return sandbox;
}

// Runs every RegistryContract test once with this file store as the backend.
INSTANTIATE_TEST_SUITE_P(File, RegistryContract,
                         ::testing::Values(ContractBackend{"FileStore", MakeFileStoreSandbox}),
                         CaseName());

// Each test gets its own TempFolder. Store() is the default store path inside it and does not
// create the file.
class FileStoreTest : public ::testing::Test
{
  protected:
    fs::path Store() const { return m_folder.Path() / "registry.reg"; }
    const fs::path& Folder() const { return m_folder.Path(); }

  private:
    TempFolder m_folder;
};

// Builds the text a failing CreateKeyValue shows: the heading, a blank line, the key with
// "\sDecimal" appended, a blank line and the numeric status, joined by CR LF. For example, key
// "Control Panel\International" and status 5 end in "Clef : Control Panel\International\sDecimal
// ... Code d'erreur : 5".
std::string FailureMessage(const char* heading, const std::string& key, Status status)
{
    return std::string(heading) + "\r\n\r\nClef : " + key +
           "\\sDecimal\r\n\r\nCode d'erreur : " + std::to_string(status);
}

TEST_F(FileStoreTest, MissingStoreReadsEmptyAndTheFirstWriteCreatesIt)
{
    // Two folders under the test folder that don't exist yet, so the test shows a read leaves them
    // absent and the first write creates them.
    const fs::path store = Folder() / "config" / "brevantix" / "registry.reg";
    FileStore registry(store, Point("."));
    EXPECT_EQ(ReadSetting(registry, "Brevantix V1.00", "Settings", "CopieFile", "dflt",
                          kHkeyCurrentUser, "SOFTWARE"),
              RegistryValue::Text("dflt"));
    EXPECT_FALSE(fs::exists(store.parent_path())) << "a read creates nothing";

    WriteSetting(registry, "Brevantix V1.00", "Settings", "CopieFile", "True", kHkeyCurrentUser,
                 "SOFTWARE");
    // A new store is written with LF line ends: the REGEDIT4 header, a blank line, the section,
    // then its value.
    EXPECT_EQ(ReadFile(store),
              "REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Brevantix V1.00\\Settings]\n"
              "\"CopieFile\"=\"True\"\n");
    // After the write only the store and its lock may remain in the folder. The lock file stays,
    // but a temporary file must not.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(store.parent_path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"registry.reg", "registry.reg.lock"}))
        << "no temporary file is left behind";
}

TEST_F(FileStoreTest, OnlyThreeRootKeysExist)
{
    FileStore registry(Store(), Point("."));
    // Each of these three roots must accept key creation.
    for (RootKey root : {kHkeyCurrentUser, kHkeyUsers, kHkeyLocalMachine}) {
        KeyHandle key = kNoKey;
        EXPECT_EQ(registry.CreateKey(root, "Software\\x", key), kSuccess);
        registry.CloseKey(key);
    }
    // Any other root, including 0 and an out-of-range 42, gives kInvalidHandle for both create and
    // open, and writes nothing to the file.
    for (RootKey root : {kHkeyClassesRoot, RootKey{0}, RootKey{42}}) {
        KeyHandle key = kNoKey;
        EXPECT_EQ(registry.CreateKey(root, "Software\\x", key), kInvalidHandle);
        EXPECT_EQ(registry.OpenKey(root, "", key), kInvalidHandle);
    }
    // Keys made without values are still written as empty sections, in creation order, separated
    // by blank lines.
    EXPECT_EQ(ReadFile(Store()),
              "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\x]\n\n"
              "[HKEY_USERS\\Software\\x]\n\n[HKEY_LOCAL_MACHINE\\Software\\x]\n");
}

// Store places that can't be read nor written, even by root.
struct UnusableCase
{
    // Used by CaseName to build each case's test name.
    const char* name;
    // Makes the place in `folder` and gives the store's path.
    fs::path (*prepare)(const fs::path& folder);
};

class UnusableStoreTest : public ::testing::TestWithParam<UnusableCase>
{
};

// On a store path that can't be opened, OpenKey of the root gives kAccessDenied, reads fall back
// to their defaults, and a key creation reports a single message carrying code 5.
TEST_P(UnusableStoreTest, ReadsGiveNothingAndWritesStatus5)
{
    TempFolder folder;
    const fs::path store = GetParam().prepare(folder.Path());
    FileStore registry(store, Point("."));
    KeyHandle key = kNoKey;
    EXPECT_EQ(registry.OpenKey(kHkeyCurrentUser, "", key), kAccessDenied);
    EXPECT_EQ(ReadSetting(registry, "App", "Sec", "v", "dflt", kHkeyCurrentUser, "SOFTWARE"),
              RegistryValue::Text("dflt"));
    // Preset to "x" so that the next check proves ReadValueText clears its output when it fails.
    std::string text = "x";
    EXPECT_FALSE(ReadValueText(registry, kHkeyCurrentUser, "Control Panel\\International",
                               "sDecimal", text));
    EXPECT_EQ(text, "");

    RecordingSink sink;
    CreateKeyValue(registry, sink, kHkeyCurrentUser, "Control Panel\\International", "sDecimal",
                   kRegSz, RegistryValue::Text("."));
    // Only one message: once creating the key fails, no value write is reported.
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].text,
              FailureMessage("ERREUR DE CREATION DE CLEF", "Control Panel\\International", 5));
}

INSTANTIATE_TEST_SUITE_P(Cases, UnusableStoreTest,
                         ::testing::Values(UnusableCase{"FolderIsAFile",
                                                        [](const fs::path& folder) {
                                                            // A regular file stands where the store's folder
                                                            // should be, so the folder can't be created under
                                                            // it.
                                                            WriteFile(folder / "brevantix", "");
                                                            return folder / "brevantix" /
                                                                   "registry.reg";
                                                        }},
                                           UnusableCase{"StoreIsAFolder",
                                                        [](const fs::path& folder) {
                                                            // A folder takes the store's own name, so the path
                                                            // can't be opened as a file.
                                                            fs::create_directory(folder /
                                                                                 "registry.reg");
                                                            return folder / "registry.reg";
                                                        }},
                                           // Opened as a file, a FIFO without a writer would
                                           // block the program for good.
                                           UnusableCase{"StoreIsAFifo",
                                                        [](const fs::path& folder) {
                                                            const fs::path store =
                                                                folder / "registry.reg";
                                                            ::mkfifo(store.c_str(), 0600);
                                                            return store;
                                                        }}),
                         CaseName());

TEST_F(FileStoreTest, StoreThatCantBeWrittenStillReads)
{
    // The store already holds "," as the separator, so the read below proves it comes from the
    // file and not from Point(".").
    const std::string original = "REGEDIT4\n\n[HKEY_CURRENT_USER\\Control Panel\\International]\n"
                                 "\"sDecimal\"=\",\"\n";
    WriteFile(Store(), original);
    // Turned into a folder after the file is written, so the store can still be read but every
    // write is refused.
    RefuseWrites(Store());
    FileStore registry(Store(), Point("."));

    std::string text;
    EXPECT_TRUE(ReadValueText(registry, kHkeyCurrentUser, "Control Panel\\International",
                              "sDecimal", text));
    EXPECT_EQ(text, ",");

    // The key exists, so creating it writes nothing and succeeds; the value's write is refused.
    RecordingSink sink;
    CreateKeyValue(registry, sink, kHkeyCurrentUser, "Control Panel\\International", "sDecimal",
                   kRegSz, RegistryValue::Text("."));
    // This key doesn't exist, so the refusal hits key creation and is reported under the creation
    // heading instead.
    CreateKeyValue(registry, sink, kHkeyCurrentUser, "Control Panel\\Other", "sDecimal", kRegSz,
                   RegistryValue::Text("."));
    ASSERT_EQ(sink.messages.size(), 2u);
    EXPECT_EQ(sink.messages[0].text,
              FailureMessage("ERREUR D'ECRITURE DE CLEF", "Control Panel\\International", 5));
    EXPECT_EQ(sink.messages[1].text,
              FailureMessage("ERREUR DE CREATION DE CLEF", "Control Panel\\Other", 5));
    // Neither refused write may change a single byte of the file.
    EXPECT_EQ(ReadFile(Store()), original);
}

TEST_F(FileStoreTest, ReadOnlyFolderRefusesWrites)
{
    // Root ignores the folder's mode, so the refusal would not happen; the lock-folder test covers
    // root instead.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders; StoreThatCantBeWrittenStillReads "
                        "covers the refusal";
    const fs::path folder = Folder() / "readonly";
    fs::create_directory(folder);
    WriteFile(folder / "registry.reg", "REGEDIT4\n\n[HKEY_CURRENT_USER\\K]\n\"v\"=\"1\"\n");
    // Read and search permission only: the store can be opened, but nothing new, neither a lock
    // nor a temporary file, can be created in the folder.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    FileStore registry(folder / "registry.reg", Point("."));
    KeyHandle key = kNoKey;
    // Opening succeeds because reading needs no write permission.
    EXPECT_EQ(registry.OpenKey(kHkeyCurrentUser, "K", key), kSuccess);
    const auto data = Bytes("2", true);
    EXPECT_EQ(registry.SetValue(key, "v", kRegSz, data.data(), 2), kAccessDenied);
    registry.CloseKey(key);
    // Restores write permission so TempFolder can remove the folder. EXPECT does not abort the
    // test, so this line is reached even when a check above fails.
    fs::permissions(folder, fs::perms::owner_all);
}

TEST_F(FileStoreTest, HandWrittenStoreLosesNothingThroughAWrite)
{
    // The store uses CR LF, a comment line, indentation, spaces and a tab around '=', a line
    // beginning with '#', a hex value continued onto the next line, and no final line end. The
    // write below must leave all of it as it is.
    const std::string original = "REGEDIT4\r\n"
                                 "; options kept by hand\r\n"
                                 "\t[HKEY_CURRENT_USER\\SOFTWARE\\Brevantix V1.00\\Settings]  \r\n"
                                 "\"FermetureAutomatique\" = \"TRUE\"\r\n"
                                 "  \"CopieFile\"=\t\"0\"   \r\n"
                                 "\"Conversion_Automatique_Unix\"=dword:00000001\r\n"
                                 "# not a registry line\r\n"
                                 "[HKEY_CURRENT_USER\\Other]\r\n"
                                 "\"x\"=hex:01,\\\r\n"
                                 "   02";
    WriteFile(Store(), original);
    FileStore registry(Store(), Point("."));
    EXPECT_EQ(ReadSetting(registry, "Brevantix V1.00", "Settings", "FermetureAutomatique", "",
                          kHkeyCurrentUser, "SOFTWARE"),
              RegistryValue::Text("TRUE"));
    EXPECT_EQ(ReadSetting(registry, "Brevantix V1.00", "Settings", "CopieFile", "",
                          kHkeyCurrentUser, "SOFTWARE"),
              RegistryValue::Text("0"));
    // A dword value is read as a number, not as text.
    EXPECT_EQ(ReadSetting(registry, "Brevantix V1.00", "Settings", "Conversion_Automatique_Unix",
                          "", kHkeyCurrentUser, "SOFTWARE"),
              RegistryValue::Number(1));

    WriteSetting(registry, "", "", "v", "1", kHkeyCurrentUser, "New");
    // The new key is appended after the untouched original. It uses the file's CR LF: the first CR
    // LF ends the unterminated last line, and the second makes the blank line before the section.
    EXPECT_EQ(ReadFile(Store()), original + "\r\n\r\n[HKEY_CURRENT_USER\\New]\r\n\"v\"=\"1\"\r\n");
}

TEST_F(FileStoreTest, BinaryStoreIsKeptAndStillTakesValues)
{
    // A fixed seed gives the same 4096 bytes on every run.
    std::mt19937 random(2024);
    std::string garbage(4096, '\0');
    for (char& c : garbage)
        c = static_cast<char>(random());
    WriteFile(Store(), garbage);
    FileStore registry(Store(), Point("."));
    EXPECT_EQ(ReadSetting(registry, "Brevantix V1.00", "Settings", "CopieFile", "dflt",
                          kHkeyCurrentUser, "SOFTWARE"),
              RegistryValue::Text("dflt"));
    WriteSetting(registry, "Brevantix V1.00", "Settings", "CopieFile", "True", kHkeyCurrentUser,
                 "SOFTWARE");
    EXPECT_EQ(ReadSetting(registry, "Brevantix V1.00", "Settings", "CopieFile", "dflt",
                          kHkeyCurrentUser, "SOFTWARE"),
              RegistryValue::Text("True"));
    // The garbage is kept as the file's prefix, and the new section follows it.
    EXPECT_TRUE(ReadFile(Store()).starts_with(garbage));
}

TEST_F(FileStoreTest, GarbageStoreTakesEachOptionOnce)
{
    std::mt19937 random(7);
    std::string binary(4096, '\0');
    for (char& c : binary)
        c = static_cast<char>(random());
    const std::string key = "[HKEY_CURRENT_USER\\SOFTWARE\\Brevantix V1.00\\Settings]\r\n";
    // Four damaged stores: raw bytes, a value not in quotes, a quote left open, and the same
    // section written twice.
    const std::pair<const char*, std::string> stores[] = {
        {"binary", binary},
        {"value not understood", "REGEDIT4\r\n\r\n" + key + "\"FermetureAutomatique\"=True\r\n"},
        {"value without its closing quote",
         "REGEDIT4\r\n\r\n" + key + "\"FermetureAutomatique\"=\"True\r\nnoise\r\n"},
        {"key twice", "REGEDIT4\r\n\r\n" + key + "\"FermetureAutomatique\"=\"True\"\r\n\r\n" + key +
                          "\"FermetureAutomatique\"=\"False\"\r\n"},
    };
    for (const auto& [name, garbage] : stores) {
        SCOPED_TRACE(name);
        WriteFile(Store(), garbage);
        FileStore registry(Store(), Point("."));
        Options options;
        options.OptAutoClose = true;
        // The second save rewrites values that the first save stored, which shows that rewriting
        // does not add a second copy.
        EXPECT_TRUE(SaveOptions(registry, options));
        options.OptCopyFile = true;
        EXPECT_TRUE(SaveOptions(registry, options));
        const std::string text = ReadFile(Store());
        for (const auto& entry : kOptionTable) {
            const std::string value = "\"" + std::string(entry.valueName) + "\"=";
            std::size_t count = 0;
            // Searching again from at + 1 counts every occurrence of `"name"=`, including lines
            // that were already in the garbage.
            for (auto at = text.find(value); at != std::string::npos; at = text.find(value, at + 1))
                ++count;
            // Exactly one, even where the garbage already had a line with this name: the save must
            // not leave the damaged line beside its own.
            EXPECT_EQ(count, 1u) << entry.valueName << "\n" << text;
        }
        Options loaded;
        LoadOptions(registry, loaded);
        // The options saved must come back whole through the damaged store.
        EXPECT_EQ(loaded, options);
    }
}

TEST_F(FileStoreTest, TruncatedStoreKeepsWhatIsWholeAndTheRest)
{
    {
        FileStore registry(Store(), Point("."));
        WriteSetting(registry, "App", "Sec", "before", "kept", kHkeyCurrentUser, "SOFTWARE");
        KeyHandle key = kNoKey;
        ASSERT_EQ(registry.CreateKey(kHkeyCurrentUser, "SOFTWARE\\App\\Sec", key), kSuccess);
        // A 100-byte value is long enough for its hex list to be continued over several lines,
        // which gives the ",\" line end that is searched for below.
        const std::vector<std::uint8_t> bytes(100, 0x42);
        ASSERT_EQ(registry.SetValue(key, "cut", kRegBinary, bytes.data(), 100), kSuccess);
        registry.CloseKey(key);
    }
    // Cut the file just after the first line of the hex list, as a crash of another writer might.
    std::string text = ReadFile(Store());
    // Keeps everything up to and including the first ",\" and its LF (3 characters), so the file
    // ends in the middle of the continued value.
    text.resize(text.find(",\\\n") + 3);
    WriteFile(Store(), text);

    FileStore registry(Store(), Point("."));
    EXPECT_EQ(ReadSetting(registry, "App", "Sec", "before", "", kHkeyCurrentUser, "SOFTWARE"),
              RegistryValue::Text("kept"));
    // The cut-off value is not read as a partial value; the default "none" comes back.
    EXPECT_EQ(ReadSetting(registry, "App", "Sec", "cut", "none", kHkeyCurrentUser, "SOFTWARE"),
              RegistryValue::Text("none"));
    WriteSetting(registry, "App", "Other", "after", "new", kHkeyCurrentUser, "SOFTWARE");
    // A later write keeps the truncated text as it stands and adds its section after it.
    EXPECT_TRUE(ReadFile(Store()).starts_with(text));
    EXPECT_EQ(ReadSetting(registry, "App", "Other", "after", "", kHkeyCurrentUser, "SOFTWARE"),
              RegistryValue::Text("new"));
}

TEST_F(FileStoreTest, KeyPathsWithOddCharacters)
{
    FileStore registry(Store(), Point("."));
    // Bytes above 0x7F, some standing alone and some in multibyte sequences, with one backslash
    // that splits the path into two levels.
    const std::string cafe = "Caf\xE9\\\xC3\xA9t\xC3\xA9 d'\xE9t\xE9";
    WriteSetting(registry, cafe, "", "n\xE9", "\xFF\xFE value", kHkeyCurrentUser, "Software");
    // The value name and the base differ in ASCII case from what was written and still match.
    // Bytes above 0x7F must match as they are.
    EXPECT_EQ(ReadSetting(registry, cafe, "", "N\xE9", "", kHkeyCurrentUser, "software"),
              RegistryValue::Text("\xFF\xFE value"));
    // The file keeps the case and bytes as they were first written.
    EXPECT_NE(ReadFile(Store()).find("[HKEY_CURRENT_USER\\Software\\" + cafe + "]\n\"n\xE9\"="),
              std::string::npos);

    // Slashes and doubled backslashes of a joined path land on the same key.
    WriteSetting(registry, "Brevantix V1.00/", "\\Settings", "v", "1", kHkeyCurrentUser,
                 "SOFTWARE\\\\");
    std::string text;
    EXPECT_TRUE(ReadValueText(registry, kHkeyCurrentUser, "SOFTWARE\\Brevantix V1.00\\Settings",
                              "v", text));
    EXPECT_EQ(text, "1");
    // ReadValueText takes its path as written, so a path spelled with slashes names a different
    // key and finds nothing.
    EXPECT_FALSE(
        ReadValueText(registry, kHkeyCurrentUser, "SOFTWARE/Brevantix V1.00/Settings", "v", text));
}

TEST_F(FileStoreTest, DecimalSeparatorFollowsTheLocaleUntilOneIsStored)
{
    // With an empty store, sDecimal is answered from the separator source, here ",", without
    // reading or creating a file.
    FileStore registry(Store(), Point(","));
    std::string text;
    EXPECT_TRUE(ReadValueText(registry, kHkeyCurrentUser, "Control Panel\\International",
                              "sDecimal", text));
    EXPECT_EQ(text, ",");

    RecordingSink sink;
    RecordingLauncher launcher;
    // test_decimal returns true while the separator is "," and false once it is ".", as the later
    // calls show.
    EXPECT_TRUE(test_decimal(registry, sink, "message"));
    // Stores "." as the separator, shows one message and starts no program.
    FixDecimalSeparator(registry, sink, launcher);
    EXPECT_TRUE(launcher.launches.empty()) << "this platform has no regional settings panel";
    EXPECT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(ReadFile(Store()), "REGEDIT4\n\n[HKEY_CURRENT_USER\\Control Panel\\International]\n"
                                 "\"sDecimal\"=\".\"\n");
    EXPECT_FALSE(test_decimal(registry, sink, "message"));

    // A store whose source gives "." needs no fix, and checking it does not create its file.
    FileStore pointUser(Folder() / "other.reg", Point("."));
    EXPECT_FALSE(test_decimal(pointUser, sink, "message"));
    EXPECT_FALSE(fs::exists(Folder() / "other.reg"));
}

TEST_F(FileStoreTest, DecimalSeparatorOfTheUsersLocale)
{
    // No separator source is given, so the user's locale decides. The key path and value name are
    // also given in other ASCII cases.
    ScopedEnv lcAll("LC_ALL", "fr_FR.UTF-8");
    FileStore registry(Store());
    std::string text;
    EXPECT_TRUE(ReadValueText(registry, kHkeyCurrentUser, "control panel\\international",
                              "SDECIMAL", text));
    EXPECT_EQ(text, ",");
}

TEST_F(FileStoreTest, RewriteKeepsPermissionsAndSymbolicLinks)
{
    const fs::path real = Folder() / "real.reg";
    WriteFile(real, "REGEDIT4\n");
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The store path is a link to a file with mode 0640, so the test can show that a write changes
    // the target and not the link.
    fs::create_symlink(real, Store());

    FileStore registry(Store(), Point("."));
    WriteSetting(registry, "", "", "v", "1", kHkeyCurrentUser, "K");
    // The link itself survives the write, and the target gets the new text and keeps its mode.
    EXPECT_TRUE(fs::is_symlink(Store()));
    EXPECT_EQ(ReadFile(real), "REGEDIT4\n\n[HKEY_CURRENT_USER\\K]\n\"v\"=\"1\"\n");
    EXPECT_EQ(fs::status(real).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(DefaultStorePath, FollowsTheEnvironment)
{
    const struct
    {
        const char* name;
        // nullopt leaves the variable unset, while "" sets it but leaves it empty.
        std::optional<std::string> store, xdg, home;
        const char* path;
    } cases[] = {
        {"explicit", "/srv/reg.reg", "/x", "/h", "/srv/reg.reg"},
        {"xdg", "", "/x", "/h", "/x/brevantix/registry.reg"},
        {"home", std::nullopt, std::nullopt, "/h", "/h/.config/brevantix/registry.reg"},
        {"relative xdg ignored", std::nullopt, "rel", "/h", "/h/.config/brevantix/registry.reg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv store("BREVANTIX_REGISTRY", c.store);
        ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(DefaultStorePath(), fs::path(c.path));
    }
}

TEST(MakeUserRegistry, UsesTheStoreNamedByTheEnvironment)
{
    TempFolder folder;
    ScopedEnv store("BREVANTIX_REGISTRY", (folder.Path() / "mine.reg").string());
    // The registry from MakeUserRegistry follows the same variable, as the file's creation shows.
    auto registry = MakeUserRegistry();
    WriteSetting(*registry, "", "", "v", "1", kHkeyCurrentUser, "K");
    EXPECT_TRUE(fs::exists(folder.Path() / "mine.reg"));
}

TEST(FileStoreConcurrency, TwoProcessesSavingAtOnceLoseNothing)
{
    TempFolder folder;
    const fs::path store = folder.Path() / "registry.reg";
    constexpr int kWrites = 200;
    constexpr int kWriters = 2;

    pid_t writers[kWriters] = {};
    for (int w = 0; w < kWriters; ++w) {
        // The parent only records the child and goes on to fork the next one. Each child runs the
        // loop below and never returns into the test.
        writers[w] = ::fork();
        ASSERT_GE(writers[w], 0);
        if (writers[w] != 0)
            continue;
        // Each writer also reads the store after each of its writes, while the other one writes:
        // every snapshot must be a whole file that holds the value just written.
        FileStore registry(store, Point("."));
        bool ok = true;
        const std::string keyPath = "Software\\Writer " + std::to_string(w);
        // The loop stops at the first failure, because `ok` then stays false.
        for (int i = 0; i < kWrites && ok; ++i) {
            KeyHandle key = kNoKey;
            const std::string name = "v" + std::to_string(i);
            const auto data = Bytes("value " + std::to_string(i), true);
            const auto size = static_cast<std::uint32_t>(data.size());
            // && stops at the first call that fails. CloseKey runs anyway, with kNoKey when
            // creation failed.
            ok = registry.CreateKey(kHkeyCurrentUser, keyPath, key) == kSuccess &&
                 registry.SetValue(key, name, kRegSz, data.data(), size) == kSuccess &&
                 registry.SetValue(key, "last", kRegSz, data.data(), size) == kSuccess;
            registry.CloseKey(key);
            RegFile snapshot;
            // The snapshot must parse with no unknown lines and must hold this iteration's value,
            // so a half-written file from the other writer would fail here.
            ok = ok && registry.Load(snapshot) == kSuccess && snapshot.UnknownLineCount() == 0 &&
                 snapshot.FindValue(kHkeyCurrentUser, {"Software", "Writer " + std::to_string(w)},
                                    name);
        }
        ::_exit(ok ? 0 : 1);
    }
    for (pid_t writer : writers) {
        int status = 0;
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer failed";
    }

    FileStore registry(store, Point("."));
    RegFile file;
    ASSERT_EQ(registry.Load(file), kSuccess);
    EXPECT_EQ(file.UnknownLineCount(), 0u);
    // 2 × (200 + 1) = 402: the 200 numbered values plus "last" for each writer, and nothing else.
    EXPECT_EQ(file.UnderstoodValueCount(), static_cast<std::size_t>(kWriters * (kWrites + 1)));
    for (int w = 0; w < kWriters; ++w) {
        const KeyPath key = {"Software", "Writer " + std::to_string(w)};
        for (int i = 0; i < kWrites; ++i) {
            const auto value = file.FindValue(kHkeyCurrentUser, key, "v" + std::to_string(i));
            ASSERT_TRUE(value) << "writer " << w << " value " << i << " was lost";
            EXPECT_EQ(value->data, Bytes("value " + std::to_string(i), true));
        }
        // "last" must hold the final iteration's text, "value 199".
        EXPECT_EQ(file.FindValue(kHkeyCurrentUser, key, "last")->data,
                  Bytes("value " + std::to_string(kWrites - 1), true));
    }
}

} // namespace
} // namespace settings::testing
