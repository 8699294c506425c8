#include "engine/checks/parameter_reader.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace engine {

namespace {

constexpr std::size_t kParameterColumns = 64;

bool IsDigit(char c)
{
    return static_cast<unsigned>(c - '0') <= 9;
}

bool IsExponent(char c)
{
    return c == 'E' || c == 'e' || c == 'D' || c == 'd';
}

// The value of a number's text (written with E or D), read in the C locale's way whatever the
// process's locale is.
double RealOf(std::string_view text)
{
    char buffer[ParameterReader::kKeptText];
    std::size_t length = 0;
    std::size_t i = 0;
    if (!text.empty() && text[0] == '+')
        ++i;
    for (; i < text.size() && text[i] != ' '; ++i)
        buffer[length++] = (text[i] == 'D' || text[i] == 'd') ? 'E' : text[i];
    double value = 0;
    std::from_chars(buffer, buffer + length, value);
    return value;
}

} // namespace

void ParameterReader::Start(ParameterSink* sink)
{
    m_sink = sink;
    m_state = State::Before;
    m_fault = ReadFault::None;
    m_index = 0;
    m_textLength = 0;
    m_faultTextLength = 0;
    m_signed = false;
    m_digitsSeen = false;
    m_stringLeft = 0;
    m_lastLine = 0;
}

void ParameterReader::Keep(char c)
{
    if (m_textLength < kKeptText)
        m_text[m_textLength++] = c;
}

void ParameterReader::Fail(ReadFault fault, std::uint64_t line, std::uint32_t column)
{
    m_fault = fault;
    m_faultLine = line;
    m_faultColumn = column;
    m_faultIndex = m_index + 1;
    m_faultCount = m_stringCount;
    std::size_t length = m_textLength;
    while (length > 0 && m_text[length - 1] == ' ')
        --length;
    std::copy(m_text, m_text + length, m_faultText);
    m_faultTextLength = length;
    m_state = State::Failed;
}

void ParameterReader::Feed(std::string_view columns, std::uint64_t line)
{
    m_lastLine = line;
    const std::size_t size = std::min(columns.size(), kParameterColumns);
    std::size_t i = 0;
    while (i < size) {
        if (m_state == State::String) {
            // The string's characters are taken whole, delimiters and all.
            const std::size_t take =
                static_cast<std::size_t>(std::min<std::uint64_t>(m_stringLeft, size - i));
            for (std::size_t k = 0; k < take && m_textLength < kKeptText; ++k)
                Keep(columns[i + k]);
            i += take;
            m_stringLeft -= take;
            if (m_stringLeft == 0)
                m_state = State::AfterString;
            continue;
        }
        if (m_state == State::Done || m_state == State::Failed)
            return;
        Char(columns[i], line, static_cast<std::uint32_t>(i + 1));
        ++i;
    }
    // The columns a short line lacks are blanks.
    if (size < kParameterColumns) {
        const std::uint64_t pad = kParameterColumns - size;
        if (m_state == State::String) {
            const std::uint64_t take = std::min(m_stringLeft, pad);
            m_stringLeft -= take;
            if (m_stringLeft == 0)
                m_state = State::AfterString;
        } else if (m_state != State::Done && m_state != State::Failed) {
            Char(' ', line, static_cast<std::uint32_t>(size + 1));
        }
    }
}

void ParameterReader::Char(char c, std::uint64_t line, std::uint32_t column)
{
    if (c == m_param || c == m_record) {
        // A character that is both delimiters reads as the parameter delimiter.
        Delimiter(c != m_param, line, column);
        return;
    }
    const bool blank = c == ' ';
    if (m_state == State::Before) {
        if (blank)
            return;
        m_line = line;
        m_column = column;
        m_textLength = 0;
        m_signed = false;
        m_digitsSeen = false;
        m_real = false;
        m_stringCount = 0;
    } else {
        Keep(c); // blanks inside too: "3    0" shows why it is no number
    }
    switch (m_state) {
    case State::Before:
        Keep(c);
        if (IsDigit(c)) {
            m_digitsSeen = true;
            m_stringCount = static_cast<std::uint64_t>(c - '0');
            m_state = State::Digits;
        } else if (c == '+' || c == '-') {
            m_signed = true;
            m_state = State::Sign;
        } else if (c == '.') {
            m_real = true;
            m_state = State::Point;
        } else {
            m_state = State::Bad;
        }
        return;
    case State::Sign:
        if (IsDigit(c)) {
            m_digitsSeen = true;
            m_state = State::Digits;
        } else if (c == '.') {
            m_real = true;
            m_state = State::Point;
        } else {
            m_state = State::Bad;
        }
        return;
    case State::Digits:
        if (IsDigit(c)) {
            if (m_stringCount < std::numeric_limits<std::uint64_t>::max() / 16)
                m_stringCount = m_stringCount * 10 + static_cast<std::uint64_t>(c - '0');
        } else if (c == '.') {
            m_real = true;
            m_state = State::Fraction;
        } else if (IsExponent(c)) {
            m_real = true;
            m_state = State::Exponent;
        } else if (c == 'H' && !m_signed) {
            m_hLine = line;
            m_hColumn = column;
            m_stringLeft = m_stringCount;
            m_state = m_stringLeft == 0 ? State::AfterString : State::String;
        } else if (blank) {
            m_state = State::After;
        } else {
            m_state = State::Bad;
        }
        return;
    case State::Point:
        if (IsDigit(c)) {
            m_digitsSeen = true;
            m_state = State::Fraction;
        } else {
            m_state = State::Bad;
        }
        return;
    case State::Fraction:
        if (IsDigit(c))
            m_digitsSeen = true;
        else if (IsExponent(c))
            m_state = State::Exponent;
        else if (blank)
            m_state = State::After;
        else
            m_state = State::Bad;
        return;
    case State::Exponent:
        if (c == '+' || c == '-')
            m_state = State::ExpSign;
        else if (IsDigit(c))
            m_state = State::ExpDigits;
        else
            m_state = State::Bad;
        return;
    case State::ExpSign:
        m_state = IsDigit(c) ? State::ExpDigits : State::Bad;
        return;
    case State::ExpDigits:
        if (blank)
            m_state = State::After;
        else if (!IsDigit(c))
            m_state = State::Bad;
        return;
    case State::After:
        if (!blank)
            m_state = State::Bad;
        return;
    case State::AfterString:
        if (!blank)
            Fail(ReadFault::NoDelimiter, m_hLine, m_hColumn);
        return;
    case State::Bad:
    case State::String:
    case State::Done:
    case State::Failed:
        return;
    }
}

void ParameterReader::Delimiter(bool record, std::uint64_t line, std::uint32_t column)
{
    if (m_state == State::Bad || m_state == State::Sign || m_state == State::Point ||
        m_state == State::Exponent || m_state == State::ExpSign) {
        Fail(ReadFault::NotANumber, m_line, m_column);
        return;
    }
    Parameter parameter;
    parameter.Index = ++m_index;
    std::size_t length = m_textLength;
    while (length > 0 && m_text[length - 1] == ' ')
        --length;
    parameter.Text = std::string_view(m_text, length);
    if (m_state == State::Before) {
        parameter.Kind = ParameterKind::Empty;
        parameter.Line = line;
        parameter.Column = column;
    } else if (m_state == State::AfterString) {
        parameter.Kind = ParameterKind::String;
        parameter.Line = m_hLine;
        parameter.Column = m_hColumn;
    } else {
        // Digits, Fraction, ExpDigits or After: an integer when only a sign and digits (one
        // too long to be kept whole reads as beyond 64 bits).
        parameter.Kind = m_real ? ParameterKind::Real : ParameterKind::Integer;
        if (!m_real && m_textLength >= kKeptText)
            parameter.Text = std::string_view(m_text, kKeptText);
        parameter.Line = m_line;
        parameter.Column = m_column;
    }
    if (m_sink)
        m_sink->Take(parameter);
    m_textLength = 0;
    m_state = record ? State::Done : State::Before;
}

ReadFault ParameterReader::End()
{
    if (m_state == State::Failed)
        return m_fault;
    if (m_state == State::String) {
        Fail(ReadFault::StringPastEnd, m_hLine, m_hColumn);
        return m_fault;
    }
    if (m_state != State::Done) {
        m_fault = ReadFault::Unterminated;
        m_faultLine = m_lastLine;
        m_faultColumn = 0;
        m_faultIndex = m_index + 1;
        m_state = State::Failed;
    }
    return m_fault;
}

std::int64_t Parameter::Integer(bool* overflow) const
{
    if (overflow)
        *overflow = false;
    if (Kind == ParameterKind::Real) {
        const double value = Real();
        constexpr double kBound = 9.2e18;
        if (!(value == value))
            return 0;
        return value > kBound    ? std::numeric_limits<std::int64_t>::max()
               : value < -kBound ? std::numeric_limits<std::int64_t>::min()
                                 : static_cast<std::int64_t>(value);
    }
    if (Kind != ParameterKind::Integer || Text.empty())
        return 0;
    std::int64_t value = 0;
    const char* first = Text.data() + (Text[0] == '+' ? 1 : 0);
    const auto [end, error] = std::from_chars(first, Text.data() + Text.size(), value);
    (void)end;
    if (error != std::errc() || Text.size() >= ParameterReader::kKeptText) {
        if (overflow)
            *overflow = true;
        return Text[0] == '-' ? std::numeric_limits<std::int64_t>::min()
                              : std::numeric_limits<std::int64_t>::max();
    }
    return value;
}

double Parameter::Real() const
{
    if (Kind != ParameterKind::Integer && Kind != ParameterKind::Real)
        return 0;
    return RealOf(Text);
}

} // namespace engine
