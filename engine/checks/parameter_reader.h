#pragma once

// The reader of an entity's parameter data: columns 1-64 of its P lines, joined in order, split
// into parameters with the Global section's delimiters. It is fed one line at a time and hands
// each parameter on as soon as its delimiter is read, so that it keeps nothing of the data but
// the parameter being read (at most kKeptText of its characters): an entity of any size costs
// the same few bytes. Never throws, never allocates.
//
// A parameter is empty (only blanks); a string (blanks, a count n, `H`, then exactly n
// characters, which may hold delimiters and run across lines); or a number. An integer is an
// optional sign and digits; a real an optional sign, digits with at most one decimal point (at
// least one digit in all), then optionally `E` or `D` in either case and an integer exponent
// with an optional sign and at least one digit. Blanks around a parameter are allowed, inside a
// number they are not. The data ends at the first record delimiter outside a string; what
// follows it is a comment.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace engine {

enum class ParameterKind : std::uint8_t
{
    Empty,
    Integer,
    Real,
    String,
};

// One parameter as read. `Text` (the parameter without its surrounding blanks, at most
// kKeptText characters; for a string its count and `H` and the first characters) is valid only
// during the call that hands it on.
struct Parameter
{
    std::uint32_t Index = 0; // 1 for the entity type, the first parameter
    ParameterKind Kind = ParameterKind::Empty;
    std::uint64_t Line = 0; // of its first character that is not a blank (empty: of its end)
    std::uint32_t Column = 0;
    std::string_view Text;

    // A number's values, read from `Text` when asked (most parameters are never asked):
    // an integer's value, saturated (a real's truncated value; 0 for others), with `overflow`
    // set when it is beyond 64 bits; a number's value as a real (0 for others).
    std::int64_t Integer(bool* overflow = nullptr) const;
    double Real() const;
};

// Why the data of an entity could not be split.
enum class ReadFault : std::uint8_t
{
    None,
    NotANumber,    // a parameter that is neither empty, a string nor a number
    StringPastEnd, // a string whose count runs past the end of the data
    NoDelimiter,   // a string not followed (after blanks) by a delimiter
    Unterminated,  // no record delimiter outside strings
};

class ParameterSink
{
  public:
    virtual void Take(const Parameter& parameter) = 0;

  protected:
    ~ParameterSink() = default;
};

class ParameterReader
{
  public:
    static constexpr std::size_t kKeptText = 40;

    // A delimiter of 0 matches no byte (a Global delimiter that is not one character).
    void SetDelimiters(char parameter, char record)
    {
        m_param = parameter;
        m_record = record;
        m_fastPath = parameter != ' ' && record != ' ';
    }

    // Whether numbers between delimiters on one line are taken whole (the default) rather than
    // a character at a time; both ways read the same parameters and faults.
    void UseFastPath(bool on) { m_fastAllowed = on; }

    // Starts an entity's data; each parameter goes to `sink` (which may be null).
    void Start(ParameterSink* sink);

    // Lets the next `count` parameters go by without being handed on, each as long as it is a
    // number taken whole (see UseFastPath): such a parameter is only counted, so that a run of
    // numbers whose values nobody needs (the coordinates of a curve) costs no call per
    // parameter. The sink learns how many went by from the next parameter's `Index`, or from
    // Count() at the end. The first parameter handed on, and Start, end the allowance. With
    // `plainlyPositive` only a number plainly above 0 goes by (no sign `-`, no exponent, a digit
    // other than 0): a B-spline's weights, whose others are read.
    void PassNumbers(std::uint64_t count, bool plainlyPositive = false)
    {
        m_pass = count;
        m_passPositive = plainlyPositive;
    }

    // The parameter columns of one more line (at most 64 bytes: a shorter line reads as padded
    // with blanks to 64 columns), and the line's number.
    void Feed(std::string_view columns, std::uint64_t line);

    // The end of the entity's data: a string still open, or no record delimiter yet, is the
    // fault. Returns the fault (also kept, with Fault*()).
    ReadFault End();

    // Whether the record delimiter was read.
    bool Ended() const { return m_state == State::Done; }
    ReadFault Fault() const { return m_fault; }
    // Where the first fault is: the parameter's line and column (of its `H` for a string), its
    // number, its text (kept up to kKeptText characters) and, for a string, its count.
    std::uint64_t FaultLine() const { return m_faultLine; }
    std::uint32_t FaultColumn() const { return m_faultColumn; }
    std::uint32_t FaultIndex() const { return m_faultIndex; }
    std::string_view FaultText() const { return {m_faultText, m_faultTextLength}; }
    std::uint64_t FaultCount() const { return m_faultCount; }
    // The parameters read so far (handed on or let go by).
    std::uint32_t Count() const { return m_index; }

  private:
    enum class State : std::uint8_t
    {
        Before,    // only blanks so far
        Sign,      // + or -
        Digits,    // digits (after a sign or not)
        Point,     // a point without digits before it
        Fraction,  // digits after a point, or a point after digits
        Exponent,  // E or D
        ExpSign,   // its sign
        ExpDigits, // its digits
        After,     // blanks after a number
        String,    // inside a string's characters
        AfterString,
        Bad,    // not a parameter: read on to its delimiter
        Done,   // after the record delimiter
        Failed, // after a fault: the rest is not read
    };

    // One bit per column of a line's 64 columns (padded with blanks): where a delimiter or a
    // blank is, and where a digit is.
    struct LineMasks
    {
        std::uint64_t Stop = 0;
        std::uint64_t Digit = 0;
        std::uint64_t Blank = 0;
    };
    LineMasks MasksOf(const char* data, std::size_t size) const;
    // Whether columns [from, end) of a line are a number (with no blank in or around it), and
    // whether a real.
    static bool IsNumber(const char* data, std::size_t from, std::size_t end, std::uint64_t digits,
                         bool& real);
    void Char(char c, std::uint64_t line, std::uint32_t column);
    void Delimiter(bool record, std::uint64_t line, std::uint32_t column);
    void Keep(char c);
    void Fail(ReadFault fault, std::uint64_t line, std::uint32_t column);

    char m_param = ',';
    char m_record = ';';
    bool m_fastPath = true; // no delimiter is a blank
    bool m_fastAllowed = true;
    ParameterSink* m_sink = nullptr;
    State m_state = State::Before;
    ReadFault m_fault = ReadFault::None;
    bool m_signed = false;       // the number began with a sign
    bool m_digitsSeen = false;   // the mantissa has a digit
    bool m_real = false;         // a point or an exponent was read
    std::uint32_t m_index = 0;   // parameters handed on or passed
    std::uint64_t m_pass = 0;    // numbers that may go by unhanded (PassNumbers)
    bool m_passPositive = false; // and only those plainly above 0
    std::uint64_t m_line = 0;    // where the parameter begins
    std::uint32_t m_column = 0;
    std::uint64_t m_stringLeft = 0;
    std::uint64_t m_stringCount = 0;
    std::uint64_t m_hLine = 0;
    std::uint32_t m_hColumn = 0;
    std::uint64_t m_lastLine = 0;
    std::uint64_t m_faultLine = 0;
    std::uint32_t m_faultColumn = 0;
    std::uint32_t m_faultIndex = 0;
    std::uint64_t m_faultCount = 0;
    char m_text[kKeptText] = {};
    std::size_t m_textLength = 0;
    char m_faultText[kKeptText] = {};
    std::size_t m_faultTextLength = 0;
};

} // namespace engine
