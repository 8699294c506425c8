// Writes a large IGES file in one of the byte layouts that CAD systems write, for the benchmark.
//
//   brevantix-make-iges OUTPUT SIZE_MB [--numbers zeros|blanks] [--line-ends crlf|lf]
//                       [--lf] [--one-line]
//   brevantix-make-iges OUTPUT SIZE_MB --from-corpus DIR
//
// The first form writes a valid file: Start and Global sections, then lines, arcs and rational
// B-spline curves until the file reaches the asked size, then the Terminate line.
//   --numbers   sequence numbers (columns 74 to 80, and the counts of the Terminate line) padded
//               with leading zeros, "S0000001" (the default), or with blanks, "S      1", as
//               most CAD systems write them.
//   --line-ends CR LF (the default) or LF alone (a Unix file); --lf is short for --line-ends lf.
//   --one-line  no line end at all after the Start line: the scan reads one enormous line.
//
// The second form repeats the IGES files of DIR (*.igs and *.iges, in name order) one after
// another until the size is reached, each with CR LF line ends: a file without any CR has each
// LF made CR LF, and a file whose last line has no end gets one, so that its last card does not
// run into the next file's first. The result is no single valid IGES file (every copy brings its
// own Start to Terminate sections), but its cards are laid out byte for byte as real systems
// write them.

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

enum class Numbers
{
    Zeros,
    Blanks,
};

const char kUsage[] = "usage: %s OUTPUT SIZE_MB [--numbers zeros|blanks] [--line-ends crlf|lf] "
                      "[--lf] [--one-line]\n"
                      "       %s OUTPUT SIZE_MB --from-corpus DIR\n";

std::string Card(const std::string& data, char letter, long sequence, Numbers numbers)
{
    char line[96];
    if (numbers == Numbers::Zeros)
        std::snprintf(line, sizeof line, "%-72.72s%c%07ld", data.c_str(), letter, sequence);
    else
        std::snprintf(line, sizeof line, "%-72.72s%c%7ld", data.c_str(), letter, sequence);
    return line;
}

std::string Real(double value)
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    std::string s(text, end);
    if (s.find('.') == std::string::npos && s.find('e') == std::string::npos)
        s += '.';
    return s;
}

// The output file with a large buffer; counts what it wrote.
class Output
{
  public:
    explicit Output(std::FILE* file) : m_file(file)
    {
        std::setvbuf(m_file, m_buffer, _IOFBF, sizeof m_buffer);
    }

    void Put(std::string_view bytes)
    {
        std::fwrite(bytes.data(), 1, bytes.size(), m_file);
        m_written += bytes.size();
    }

    unsigned long long Written() const { return m_written; }

  private:
    std::FILE* m_file;
    static char m_buffer[1 << 20];
    unsigned long long m_written = 0;
};

char Output::m_buffer[1 << 20];

// Lines, arcs and rational B-spline curves in a valid file of the asked layout: Start, Global,
// Directory Entry, Parameter Data and Terminate sections in order, every pointer and count right.
void WriteGenerated(Output& out, unsigned long long target, Numbers numbers, const std::string& end,
                    long& entities)
{
    auto put = [&](const std::string& line) {
        out.Put(line);
        out.Put(end);
    };
    auto card = [numbers](const std::string& data, char letter, long sequence) {
        return Card(data, letter, sequence, numbers);
    };

    put(card("Large generated file for the Brevantix benchmark.", 'S', 1));
    const std::vector<std::string> global = {
        "1H,,1H;,9HBrevantix,9Hbench.igs,9HBrevantix,5H0.0.3,32,38,6,308,15,",
        "9Hbench.igs,1.,2,2HMM,1,0.25,15H20261212.120000,0.001,1000.,",
        "9HBrevantix,9HBrevantix,11,0,15H20261212.120000;"};
    for (std::size_t i = 0; i < global.size(); ++i)
        put(card(global[i], 'G', static_cast<long>(i) + 1));

    // The Parameter Data lines of entity number `entity` (from 0) and its type.
    const auto parameters = [](long entity, int& type) {
        const double x = static_cast<double>(entity % 1000);
        switch (entity % 3) {
        case 0:
            type = 110;
            return std::vector<std::string>{"110," + Real(x) + ",0.,0.," + Real(x + 1) + ",1.,0.;"};
        case 1:
            type = 100;
            return std::vector<std::string>{"100,0.," + Real(x) + ",0.," + Real(x + 1) + ",0.," +
                                            Real(x) + ",1.;"};
        default:
            type = 126;
            return std::vector<std::string>{"126,3,3,0,0,1,0,0.,0.,0.,0.,1.,1.,1.,1.,1.,1.,1.,1.,",
                                            Real(x) + ",0.,0.," + Real(x + 1) + ",1.,0.," +
                                                Real(x + 2) + ",1.,0.,",
                                            Real(x + 3) + ",0.,0.,0.,1.,0.,0.,1.;"};
        }
    };
    // As in a real file, the whole Directory Entry section comes before the Parameter Data:
    // every three entities take 6 D lines and 5 P lines, so the count is known up front.
    const unsigned long long lineBytes = 80 + end.size();
    const unsigned long long header = out.Written();
    const unsigned long long room =
        target > header + 2 * lineBytes ? target - header - lineBytes : 0;
    const long count = std::max<long>(1, static_cast<long>(room / (11 * lineBytes) * 3));

    long d = 0;
    long p = 0;
    for (long entity = 0; entity < count; ++entity) {
        int type = 0;
        const std::size_t lines = parameters(entity, type).size();
        char de[96];
        std::snprintf(de, sizeof de, "%8d%8ld%8d%8d%8d%8d%8d%8d%8s", type, p + 1, 0, 1, 0, 0, 0, 0,
                      "00000000");
        put(card(de, 'D', ++d % 10'000'000));
        std::snprintf(de, sizeof de, "%8d%8d%8d%8zu%8d%24s%8d", type, 0, 0, lines, 0, "", 0);
        put(card(de, 'D', ++d % 10'000'000));
        p += static_cast<long>(lines);
    }
    p = 0;
    for (long entity = 0; entity < count; ++entity) {
        int type = 0;
        for (const auto& line : parameters(entity, type)) {
            char pd[96];
            std::snprintf(pd, sizeof pd, "%-64.64s%8ld", line.c_str(), 2 * entity + 1);
            put(card(pd, 'P', ++p % 10'000'000));
        }
    }
    char t[64];
    if (numbers == Numbers::Zeros)
        std::snprintf(t, sizeof t, "S%07dG%07dD%07ldP%07ld", 1, 3, d % 10'000'000, p % 10'000'000);
    else
        std::snprintf(t, sizeof t, "S%7dG%7dD%7ldP%7ld", 1, 3, d % 10'000'000, p % 10'000'000);
    put(card(t, 'T', 1));
    entities = d / 2;
}

// The file's bytes with CR LF line ends, as described at the top.
std::string WithCrLf(std::string bytes)
{
    if (bytes.find('\r') == std::string::npos) {
        std::string converted;
        converted.reserve(bytes.size() + bytes.size() / 64);
        for (char c : bytes) {
            if (c == '\n')
                converted += '\r';
            converted += c;
        }
        bytes.swap(converted);
    }
    if (!bytes.empty() && bytes.back() != '\n' && bytes.back() != '\r')
        bytes += "\r\n";
    return bytes;
}

// The IGES files of `folder`, converted, in name order; false (with a message) on a failure.
bool ReadCorpus(const std::filesystem::path& folder, std::vector<std::string>& files)
{
    std::error_code error;
    std::vector<std::filesystem::path> paths;
    for (std::filesystem::directory_iterator it(folder, error), last; !error && it != last;
         it.increment(error)) {
        std::string extension = it->path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(), [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        });
        if ((extension == ".igs" || extension == ".iges") && it->is_regular_file(error))
            paths.push_back(it->path());
    }
    if (error) {
        std::fprintf(stderr, "%s: %s\n", folder.string().c_str(), error.message().c_str());
        return false;
    }
    std::sort(paths.begin(), paths.end());
    for (const auto& path : paths) {
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) {
            std::fprintf(stderr, "%s: cannot read\n", path.string().c_str());
            return false;
        }
        bytes = WithCrLf(std::move(bytes));
        if (!bytes.empty())
            files.push_back(std::move(bytes));
    }
    if (files.empty()) {
        std::fprintf(stderr, "%s: no IGES files (*.igs, *.iges)\n", folder.string().c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, kUsage, argv[0], argv[0]);
        return 64;
    }
    const std::string output = argv[1];
    long megabytes = 0;
    const char* sizeEnd = argv[2] + std::strlen(argv[2]);
    const auto [sizeStop, sizeError] = std::from_chars(argv[2], sizeEnd, megabytes);
    if (sizeError != std::errc{} || sizeStop != sizeEnd || megabytes < 0) {
        std::fprintf(stderr, "%s: SIZE_MB must be a whole number of megabytes, not %s\n", argv[0],
                     argv[2]);
        return 64;
    }
    Numbers numbers = Numbers::Zeros;
    bool lf = false;
    bool oneLine = false;
    bool layoutGiven = false;
    std::string corpus;
    for (int i = 3; i < argc; ++i) {
        const std::string_view option = argv[i];
        const bool hasValue = i + 1 < argc;
        const std::string_view value = hasValue ? argv[i + 1] : "";
        if (option == "--lf") {
            lf = true;
            layoutGiven = true;
        } else if (option == "--one-line") {
            oneLine = true;
            layoutGiven = true;
        } else if (option == "--numbers" && (value == "zeros" || value == "blanks")) {
            numbers = value == "zeros" ? Numbers::Zeros : Numbers::Blanks;
            layoutGiven = true;
            ++i;
        } else if (option == "--line-ends" && (value == "crlf" || value == "lf")) {
            lf = value == "lf";
            layoutGiven = true;
            ++i;
        } else if (option == "--from-corpus" && hasValue) {
            corpus = value;
            ++i;
        } else {
            std::fprintf(stderr, "%s: unknown option or value: %s%s%s\n", argv[0], argv[i],
                         hasValue ? " " : "", hasValue ? argv[i + 1] : "");
            std::fprintf(stderr, kUsage, argv[0], argv[0]);
            return 64;
        }
    }
    if (!corpus.empty() && layoutGiven) {
        std::fprintf(stderr,
                     "%s: --from-corpus keeps the files' own numbers and writes CR LF line ends; "
                     "it takes no layout option\n",
                     argv[0]);
        return 64;
    }
    const unsigned long long target = static_cast<unsigned long long>(megabytes) << 20;

    std::vector<std::string> files;
    if (!corpus.empty() && !ReadCorpus(corpus, files))
        return 1;

    std::FILE* file = std::fopen(output.c_str(), "wb");
    if (!file) {
        std::perror(output.c_str());
        return 1;
    }
    Output out(file);
    long entities = 0;
    std::size_t copies = 0;
    if (corpus.empty()) {
        WriteGenerated(out, target, numbers, oneLine ? "" : (lf ? "\n" : "\r\n"), entities);
    } else {
        // At least one file, even for a size of 0.
        do {
            out.Put(files[copies % files.size()]);
            ++copies;
        } while (out.Written() < target);
    }
    const bool failed = std::ferror(file) != 0;
    if (std::fclose(file) != 0 || failed) {
        std::perror(output.c_str());
        return 1;
    }
    const double written = static_cast<double>(out.Written()) / (1 << 20);
    if (corpus.empty())
        std::printf("%s: %.1f MB, %ld entities\n", output.c_str(), written, entities);
    else
        std::printf("%s: %.1f MB, %zu copies of %zu files\n", output.c_str(), written, copies,
                    files.size());
    return 0;
}
