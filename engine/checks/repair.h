#pragma once

// Repairs of the mended copy: what the file itself confirms is written into the copy, and each
// change is reported. The structure checks plan the repairs in the scan's single pass (a
// `RepairPlan`); the repaired copy is then written from the file's lines, the plan applied,
// by the same mending as any copy.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// A change to one line of the file, or to each of a stretch of consecutive lines.
struct LinePatch
{
    enum class Kind : std::uint8_t
    {
        Field,      // columns Offset + 1 to Offset + Width become Text (Width characters)
        EntityType, // the entity type number at the head of a P line becomes Text; the data
                    // after it moves within the blanks of columns 1-64
    };
    std::uint64_t Line = 0;  // the line as read, 1 for the first
    std::uint64_t Lines = 1; // how many lines from `Line` on it applies to
    Kind What = Kind::Field;
    std::uint8_t Offset = 0;
    std::uint8_t Width = 0;
    std::string Text;
};

// Everything the repaired copy changes.
struct RepairPlan
{
    // In order of line; a line may have several.
    std::vector<LinePatch> Patches;
    // TABs in columns 1-72 of the G and P lines become blanks.
    bool TabsToBlanks = false;
    // Columns 1-72 of a Terminate line added at the end; empty for none.
    std::string AddedTerminate;
    // The lines of each section (S, G, D, P, T) in the repaired copy.
    std::array<std::uint64_t, 5> Lines{};
    // The sections (S, G, D, P, T) whose lines are written in the order of their sequence
    // numbers; and whether the sections are written one after another in the order S, G, D,
    // P, T (lines moved across sections).
    std::array<bool, 5> Sorted{};
    bool Grouped = false;
    // When not empty, the G lines written again from this text, 72 columns a line, in place of
    // the file's G lines (a Hollerith count whose number of digits changed).
    std::string GlobalText;

    bool Empty() const;
    // Whether lines change places (sorted or grouped sections).
    bool MovesLines() const;
};

// `text` right-aligned in a field of `width` columns, padded as `like` (the field as it was)
// is: with zeros when it begins with a zero, else with blanks. Empty when it does not fit.
std::string FieldLike(std::string_view like, std::string_view text, std::size_t width);

// Applies one patch to a line (columns counted from the line's first byte; a line shorter than
// the field is padded with blanks to reach it). An EntityType patch that does not fit leaves
// the line as it is and answers false.
bool ApplyPatch(std::string& line, const LinePatch& patch);

// TABs in columns 1-72 become blanks; their number.
std::size_t TabsToBlanks(std::string& line);

// Where the lines of a file end: at CR or CR LF (an LF alone staying inside its line), at LF (a
// file without any CR), or nowhere (a file without CR and LF read as 80-column cards).
enum class LineRule : std::uint8_t
{
    CarriageReturn,
    LineFeed,
    Cards,
};

// Where the lines of the repaired file go.
class RepairedLineSink
{
  public:
    // One repaired line, without its line end; false stops the reading.
    virtual bool Line(std::string_view line) = 0;

  protected:
    ~RepairedLineSink() = default;
};

// The lines of the repaired file, made from the file's bytes as they are read: the plan's
// patches applied to their lines, TABs made blanks, short records made cards, the G lines written
// again and a Terminate line added where the plan says so. Lines are split as the scan split them
// (by `rule`) and handed on whole, without their line end, in file order; a line is held whole
// while it is read, up to `kLongestLine` bytes.
class RepairedLines
{
  public:
    static constexpr std::size_t kLongestLine = std::size_t{1} << 20;

    // Each repaired line goes to `sink`, in order.
    RepairedLines(const RepairPlan& plan, LineRule rule, RepairedLineSink& sink);

    // The next bytes of the file. False when a line is longer than `kLongestLine` (the repairs
    // are then given up) or the sink stopped.
    bool Feed(const char* data, std::size_t size);
    // The end of the file: a last line without its end, and the added Terminate line.
    bool Finish();

  private:
    bool EndLine();
    // Hands on the card at `card` (80 columns, in the piece) when nothing of it needs changing:
    // `handed` says whether it did. False when the sink stopped.
    bool HandCard(const char* card, bool& handed);
    bool Hand(std::string_view line);

    const RepairPlan& m_plan;
    char m_lineEnd;
    bool m_cards;     // lines are 80-column cards one after another
    bool m_unchanged; // the plan changes no line (it may move them)
    RepairedLineSink& m_sink;
    std::string m_line;
    std::string m_ended; // the line being handed on
    bool m_open = false;
    bool m_skipLineFeed = false;
    std::uint64_t m_number = 0;                        // of the line being read
    std::size_t m_nextPatch = 0;                       // the first patch not yet begun
    std::vector<std::size_t> m_active;                 // stretches of lines begun and not yet ended
    std::int64_t m_nextInSection[5] = {1, 1, 1, 1, 1}; // for short records, as the scan finds them
    bool m_globalWritten = false;
};

} // namespace engine
