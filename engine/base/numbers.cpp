/*
 * Reads decimal text into doubles and rounds doubles to integers for card fields. NumberReader's
 * Feed drives a state machine over each character and passes mantissa digits to AddMantissaDigit,
 * which keeps the significant digits, a 64-bit copy of the first 19 and the decimal point's
 * position. Value turns these into a double by one exact multiply or divide when it can, by
 * from_chars otherwise. WholeFieldValue checks a field's grammar before handing it to the reader.
 */
#include "engine/base/numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace engine {

namespace {

bool IsBlank(char c)
{
    // The reader skips these three anywhere in a number, even between digits, so "1 2" reads 12.
    return c == ' ' || c == '\t' || c == '\n';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsExponentLetter(char c)
{
    return c == 'E' || c == 'e' || c == 'D' || c == 'd';
}

// Powers of ten that a double holds exactly.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Caps the exponent so m_exponent * 10 + 9 never overflows 64 bits; 10^12 is far beyond any
// double's range, so the cap does not change a result.
constexpr std::int64_t kExponentCap = 1'000'000'000'000;

} // namespace

void NumberReader::AddMantissaDigit(char digit, bool afterPoint)
{
    m_anyDigit = true;
    // For "0.05" the zero before the point and the first zero after it are both skipped here, the
    // second moving m_pointShift to -1; the 5 then gives digits "5", so the value is 0.5 * 10^-1.
    if (m_digitCount == 0 && digit == '0') {
        // A leading zero is no significant digit; after the point it moves the value down.
        if (afterPoint)
            --m_pointShift;
        return;
    }
    // Each integer-part digit moves the point one place right, even one dropped below: "12" ends
    // with m_pointShift 2, giving 0.12 * 10^2.
    if (!afterPoint)
        ++m_pointShift;
    if (m_digitCount < kMaxDigits) {
        m_digits[m_digitCount++] = digit;
        // Nineteen decimal digits always fit in 64 bits; past them m_fastMantissa stops growing,
        // which Value's fast path never needs since it takes at most 15.
        if (m_digitCount <= 19)
            m_fastMantissa = m_fastMantissa * 10 + static_cast<std::uint64_t>(digit - '0');
    } else if (digit != '0') {
        // Dropped zeros change nothing; a dropped non-zero digit is remembered so Value rounds as
        // if it were there.
        m_sticky = true;
    }
}

void NumberReader::Reset()
{
    m_state = State::Start;
    m_negative = false;
    m_expNegative = false;
    m_anyDigit = false;
    m_sticky = false;
    m_digitCount = 0;
    m_pointShift = 0;
    m_exponent = 0;
    m_fastMantissa = 0;
}

bool NumberReader::Feed(std::string_view piece)
{
    for (char c : piece) {
        if (m_state == State::Done)
            return false;
        if (IsBlank(c))
            continue;
        switch (m_state) {
        case State::Start:
            if (c == '+' || c == '-') {
                m_negative = c == '-';
                // A sign moves straight to Mantissa, so a second sign ends the number: "+-5" reads
                // 0.
                m_state = State::Mantissa;
            } else if (IsDigit(c)) {
                AddMantissaDigit(c, false);
                m_state = State::Mantissa;
            } else if (c == '.')
                m_state = State::Fraction;
            else
                m_state = State::Done;
            break;
        case State::Mantissa:
            if (IsDigit(c))
                AddMantissaDigit(c, false);
            else if (c == '.')
                m_state = State::Fraction;
            else if (IsExponentLetter(c))
                m_state = State::ExpStart;
            else
                m_state = State::Done;
            break;
        case State::Fraction:
            if (IsDigit(c))
                AddMantissaDigit(c, true);
            else if (IsExponentLetter(c))
                m_state = State::ExpStart;
            else
                m_state = State::Done;
            break;
        case State::ExpStart:
            if (c == '+' || c == '-') {
                m_expNegative = c == '-';
                m_state = State::ExpDigits;
                break;
            }
            if (!IsDigit(c)) {
                m_state = State::Done;
                break;
            }
            m_state = State::ExpDigits;
            [[fallthrough]];
        case State::ExpDigits:
            if (IsDigit(c))
                m_exponent = std::min(m_exponent * 10 + (c - '0'), kExponentCap);
            else
                m_state = State::Done;
            break;
        case State::Done:
            break;
        }
    }
    return m_state != State::Done;
}

double NumberReader::Value() const
{
    // No significant digit (empty text, "." or only zeros) reads 0, whatever the exponent.
    if (m_digitCount == 0)
        return 0.0;
    const std::int64_t exponent = m_expNegative ? -m_exponent : m_exponent;
    const std::int64_t scale =
        std::clamp<std::int64_t>(m_pointShift + exponent, -kExponentCap, kExponentCap);
    const double sign = m_negative ? -1.0 : 1.0;

    // Exact mantissa and exact power of ten: one correctly rounded operation.
    const std::int64_t power = scale - m_digitCount;
    // Up to 15 digits the mantissa is below 2^53 and exact as a double, and 10^0 to 10^22 are
    // exact too, so one operation rounds once: "12.5" has digits 125 and scale 2, so power -1
    // gives 125 / 10.
    if (!m_sticky && m_digitCount <= 15 && power >= -22 && power <= 22) {
        const auto mantissa = static_cast<double>(m_fastMantissa);
        return sign *
               (power >= 0 ? mantissa * kExactPowers[power] : mantissa / kExactPowers[-power]);
    }

    // "0.<digits>[1]e<scale>": the appended 1 stands for the dropped non-zero digits, which is
    // enough for correct rounding.
    char text[kMaxDigits + 40];
    char* p = text;
    *p++ = '0';
    *p++ = '.';
    p = std::copy(m_digits, m_digits + m_digitCount, p);
    if (m_sticky)
        *p++ = '1';
    *p++ = 'e';
    // Clamping the written exponent keeps the text inside the buffer; 10^100000 is already beyond
    // any double, so the result is the same.
    p = std::to_chars(p, text + sizeof text, std::clamp<std::int64_t>(scale, -100000, 100000)).ptr;
    double value = 0;
    const auto [end, error] = std::from_chars(text, p, value);
    (void)end;
    // from_chars reports an out-of-range result without setting the value, so the sign of scale
    // picks infinity or zero.
    if (error == std::errc::result_out_of_range)
        value = scale > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return sign * value;
}

double LeadingNumber(std::string_view text)
{
    NumberReader reader;
    reader.Feed(text);
    return reader.Value();
}

std::optional<std::int32_t> RoundHalfEven(double value, IntWidth width)
{
    const double low = width == IntWidth::Bits16 ? -32768.0 : -2147483648.0;
    const double high = width == IntWidth::Bits16 ? 32767.0 : 2147483647.0;
    // Outside this band (or not a number) no rounding brings the value into range.
    if (!(value > low - 1.0 && value < high + 1.0))
        return std::nullopt;
    // Floor and fraction without a call to floor(): the value is well inside 64 bits here, so
    // truncation and the subtraction are exact.
    auto rounded = static_cast<std::int64_t>(value);
    // Example: -2.5 truncates to -2 with fraction -0.5, so the floor step gives -3 and 0.5; -3 is
    // odd, so the tie goes up to -2.
    double fraction = value - static_cast<double>(rounded);
    if (fraction < 0) {
        --rounded;
        fraction += 1.0;
    }
    if (fraction > 0.5 || (fraction == 0.5 && (rounded & 1) != 0))
        ++rounded;
    // The band test lets through values that round out of range: 32767.5 rounds to the even 32768
    // and is rejected here.
    if (static_cast<double>(rounded) < low || static_cast<double>(rounded) > high)
        return std::nullopt;
    return static_cast<std::int32_t>(rounded);
}

namespace {

// The value of a field that holds one number and nothing else but spaces around it; empty when
// the field breaks that grammar or the number is beyond a double's range.
std::optional<double> WholeFieldValue(std::string_view field)
{
    // Only spaces are trimmed; a tab left at either end fails the grammar below, although the
    // reader itself would skip it.
    const auto first = field.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return std::nullopt;
    field = field.substr(first, field.find_last_not_of(' ') - first + 1);
    std::size_t i = 0;
    if (field[i] == '+' || field[i] == '-')
        ++i;
    std::size_t digits = 0;
    while (i < field.size() && IsDigit(field[i]))
        ++i, ++digits;
    if (i < field.size() && field[i] == '.') {
        ++i;
        while (i < field.size() && IsDigit(field[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    if (i < field.size() && IsExponentLetter(field[i])) {
        ++i;
        if (i < field.size() && (field[i] == '+' || field[i] == '-'))
            ++i;
        std::size_t expDigits = 0;
        while (i < field.size() && IsDigit(field[i]))
            ++i, ++expDigits;
        if (expDigits == 0)
            return std::nullopt;
    }
    if (i != field.size())
        return std::nullopt;

    // The grammar holds, so the streaming reader gives the field's value.
    NumberReader reader;
    reader.Feed(field);
    const double value = reader.Value();
    if (std::isinf(value))
        return std::nullopt;
    return value;
}

} // namespace

std::int16_t WholeFieldInteger(std::string_view field)
{
    const auto value = WholeFieldValue(field);
    if (!value)
        return 0;
    const auto rounded = RoundHalfEven(*value, IntWidth::Bits16);
    // A field outside 16 bits gives 0 just as a malformed one does: "40000" reads 40000 as a real
    // but 0 here.
    return rounded ? static_cast<std::int16_t>(*rounded) : std::int16_t{0};
}

double WholeFieldReal(std::string_view field)
{
    return WholeFieldValue(field).value_or(0.0);
}

char* AppendSequenceNumber(char* out, std::int32_t number)
{
    // Numbers of up to seven digits fill exactly seven columns, written from the right.
    if (number >= 0 && number <= 9'999'999) {
        // The usual card: exactly seven digits.
        for (int i = 6; i >= 0; --i) {
            out[i] = static_cast<char>('0' + number % 10);
            number /= 10;
        }
        return out + 7;
    }
    char digits[16];
    // Negating in 64 bits keeps the lowest int32 from overflowing: -2147483648 gives magnitude
    // 2147483648.
    const auto magnitude =
        static_cast<std::uint32_t>(number < 0 ? -(std::int64_t{number}) : std::int64_t{number});
    char* end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
    const auto length = static_cast<std::size_t>(end - digits);
    if (number < 0)
        *out++ = '-';
    // Pads to seven digits after the sign: -12 gives "-0000012"; an eight-digit number gets no
    // padding.
    for (std::size_t i = length; i < 7; ++i)
        *out++ = '0';
    std::memcpy(out, digits, length);
    return out + length;
}

void AppendSequenceNumber(std::string& out, std::int32_t number)
{
    char text[16];
    out.append(text, static_cast<std::size_t>(AppendSequenceNumber(text, number) - text));
}

} // namespace engine
