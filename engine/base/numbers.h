#pragma once

// Number reading for IGES text. Nothing here throws, allocates on the heap per call beyond a
// bounded digit buffer, or looks at the C locale: the decimal point is always ".".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Reads the number at the head of a text as it streams by, one piece at a time, so that a
// number of any length is read in bounded memory. Feeding a text in pieces gives the same value
// as feeding it whole.
//
// Grammar: spaces, tabs and line feeds are skipped wherever they stand; then an optional sign,
// digits, an optional "." followed by digits, an optional exponent (E or D in either case, an
// optional sign, digits). Reading stops at the first other character; a text without a number
// reads 0. "1E" and "1E+" read 1. A value beyond a double's range reads as an infinity, one too
// small for a double reads 0.
class NumberReader
{
  public:
    // Takes the next piece of the text. Returns false once the number has ended (the rest of
    // the text is then ignored, and further pieces need not be fed).
    bool Feed(std::string_view piece);

    // The value of what was read so far.
    double Value() const;

    bool Done() const { return m_state == State::Done; }

    // Starts reading a new number (cheaper than assigning a fresh reader: the digit buffer
    // needs no copy).
    void Reset();

  private:
    enum class State : std::uint8_t
    {
        Start,     // before the sign or the first digit
        Mantissa,  // after a sign or digits of the integer part
        Fraction,  // after the decimal point
        ExpStart,  // after E or D
        ExpDigits, // after the exponent's sign or digits
        Done,
    };

    void AddMantissaDigit(char digit, bool afterPoint);

    // Enough significant digits to round any decimal text to the nearest double; beyond them
    // only whether a non-zero digit was dropped matters.
    static constexpr int kMaxDigits = 800;

    State m_state = State::Start;
    bool m_negative = false;
    bool m_expNegative = false;
    bool m_anyDigit = false;
    bool m_sticky = false;         // a non-zero digit beyond kMaxDigits was dropped
    int m_digitCount = 0;          // significant digits kept in m_digits
    std::int64_t m_pointShift = 0; // value = 0.<digits> * 10^(m_pointShift + exponent)
    std::int64_t m_exponent = 0;   // saturates far beyond any double's range
    std::uint64_t m_fastMantissa = 0;
    char m_digits[kMaxDigits];
};

// The number at the head of a text (see NumberReader).
double LeadingNumber(std::string_view text);

// Integer widths of `RoundHalfEven`.
enum class IntWidth
{
    Bits16,
    Bits32,
};

// The nearest integer of `value`, a half going to the even neighbour (2.5 gives 2, 3.5 gives 4,
// -2.5 gives -2). Empty when the result lies outside the width's range or the value is not a
// number: the caller treats that as a failure.
std::optional<std::int32_t> RoundHalfEven(double value, IntWidth width);

// Whole-field conversions of a Global-section parameter. The field may have spaces around it;
// between them it must be an optional sign, digits with an optional ".", and an optional
// exponent (E or D, either case, optional sign, at least one digit), with nothing inside. Any
// other field, an empty one included, gives 0; so does an integer outside 16 bits or a real
// outside a double's range.
std::int16_t WholeFieldInteger(std::string_view field);
double WholeFieldReal(std::string_view field);

// Formats a sequence number as the card layout wants it: at least 7 digits with leading zeros,
// a minus sign in front of them for a negative number. Appends to `out`.
void AppendSequenceNumber(std::string& out, std::int32_t number);

// The same into a buffer with room for 11 characters; returns the end of what was written.
char* AppendSequenceNumber(char* out, std::int32_t number);

} // namespace engine
