// Writes a large, valid IGES file: Start and Global sections, then lines, arcs and rational
// B-spline curves until the file reaches the asked size, then the Terminate line.
//
//   brevantix-make-iges OUTPUT SIZE_MB [--lf] [--one-line]
//
// --lf ends lines with LF alone (a Unix file); --one-line writes no line end at all after the
// Start line, which the scan reads as one enormous line.

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Card(const std::string& data, char letter, long sequence)
{
    char line[96];
    std::snprintf(line, sizeof line, "%-72.72s%c%07ld", data.c_str(), letter, sequence);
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

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUTPUT SIZE_MB [--lf] [--one-line]\n", argv[0]);
        return 64;
    }
    const std::string output = argv[1];
    long megabytes = 0;
    std::from_chars(argv[2], argv[2] + std::strlen(argv[2]), megabytes);
    bool lf = false;
    bool oneLine = false;
    for (int i = 3; i < argc; ++i) {
        lf = lf || std::strcmp(argv[i], "--lf") == 0;
        oneLine = oneLine || std::strcmp(argv[i], "--one-line") == 0;
    }
    const std::string end = oneLine ? "" : (lf ? "\n" : "\r\n");
    const unsigned long long target = static_cast<unsigned long long>(megabytes) << 20;

    std::FILE* out = std::fopen(output.c_str(), "wb");
    if (!out) {
        std::perror(output.c_str());
        return 1;
    }
    static char buffer[1 << 20];
    std::setvbuf(out, buffer, _IOFBF, sizeof buffer);
    unsigned long long written = 0;
    auto put = [&](const std::string& line) {
        std::fwrite(line.data(), 1, line.size(), out);
        std::fwrite(end.data(), 1, end.size(), out);
        written += line.size() + end.size();
    };

    put(Card("Large generated file for the Brevantix benchmark.", 'S', 1));
    const std::vector<std::string> global = {
        "1H,,1H;,9HBrevantix,9Hbench.igs,9HBrevantix,5H0.0.3,32,38,6,308,15,",
        "9Hbench.igs,1.,2,2HMM,1,0.25,15H20261212.120000,0.001,1000.,",
        "9HBrevantix,9HBrevantix,11,0,15H20261212.120000;"};
    for (std::size_t i = 0; i < global.size(); ++i)
        put(Card(global[i], 'G', static_cast<long>(i) + 1));

    // Directory entries first would need the entity count up front; the scan reads D and P
    // lines independently, so write the parameter lines of each entity after its two D lines.
    long d = 0;
    long p = 0;
    for (long entity = 0; written < target; ++entity) {
        const double x = static_cast<double>(entity % 1000);
        std::vector<std::string> params;
        int type = 110;
        switch (entity % 3) {
        case 0:
            params = {"110," + Real(x) + ",0.,0.," + Real(x + 1) + ",1.,0.;"};
            break;
        case 1:
            type = 100;
            params = {"100,0.," + Real(x) + ",0.," + Real(x + 1) + ",0.," + Real(x) + ",1.;"};
            break;
        default:
            type = 126;
            params = {"126,3,3,0,0,1,0,0.,0.,0.,0.,1.,1.,1.,1.,1.,1.,1.,1.,",
                      Real(x) + ",0.,0.," + Real(x + 1) + ",1.,0.," + Real(x + 2) + ",1.,0.,",
                      Real(x + 3) + ",0.,0.,0.,1.,0.,0.,1.;"};
            break;
        }
        char de[96];
        std::snprintf(de, sizeof de, "%8d%8ld%8d%8d%8d%8d%8d%8d%8s", type, p + 1, 0, 1, 0, 0, 0, 0,
                      "00000000");
        ++d;
        put(Card(de, 'D', d % 10'000'000));
        std::snprintf(de, sizeof de, "%8d%8d%8d%8zu%8d%24s%8d", type, 0, 0, params.size(), 0, "",
                      0);
        ++d;
        put(Card(de, 'D', d % 10'000'000));
        for (const auto& line : params) {
            char pd[96];
            std::snprintf(pd, sizeof pd, "%-64.64s%8ld", line.c_str(), d - 1);
            put(Card(pd, 'P', ++p % 10'000'000));
        }
    }
    char t[64];
    std::snprintf(t, sizeof t, "S%07dG%07dD%07ldP%07ld", 1, 3, d % 10'000'000, p % 10'000'000);
    put(Card(t, 'T', 1));
    if (std::fclose(out) != 0) {
        std::perror(output.c_str());
        return 1;
    }
    std::printf("%s: %.1f MB, %ld entities\n", output.c_str(),
                static_cast<double>(written) / (1 << 20), d / 2);
    return 0;
}
