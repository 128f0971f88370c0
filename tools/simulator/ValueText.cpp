#include "simulator/Simulator.h"

#include "ostrum/text/Numbers.h"

#include <string>

namespace simulator
{

using namespace ostrum;
using namespace zentcommon;

namespace
{

std::string_view Trimmed(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool IsInteger(std::string_view text)
{
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        text.remove_prefix(1);
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

/// A decimal number with an optional point and exponent: "1", "-0.5", ".5", "2e-3".
bool IsNumber(std::string_view text)
{
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        text.remove_prefix(1);
    const size_t exponent = text.find_first_of("eE");
    std::string mantissa(text.substr(0, exponent));
    if (const size_t point = mantissa.find('.'); point != std::string::npos)
        mantissa.erase(point, 1);
    if (mantissa.empty() || mantissa.find_first_not_of("0123456789") != std::string::npos)
        return false;
    return exponent == std::string_view::npos || IsInteger(text.substr(exponent + 1));
}

} // namespace

status_t ParseAddress(std::string_view text, ControlPointAddress& address)
{
    text = Trimmed(text);
    if (text.empty())
        return kBadArgument;
    return address.SetFromString(std::string(text).c_str(), false);
}

status_t ParseValue(std::string_view text, ControlPointValue& value)
{
    text = Trimmed(text);
    if (text == "true" || text == "false")
    {
        value.SetBool(text == "true");
        return kSuccess;
    }
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return value.SetString(String(std::string(text.substr(1, text.size() - 2)).c_str()));
    if (const size_t comma = text.find(','); comma != std::string_view::npos)
    {
        const std::string_view x = Trimmed(text.substr(0, comma));
        const std::string_view y = Trimmed(text.substr(comma + 1));
        if (!IsNumber(x) || !IsNumber(y))
            return kBadArgument;
        value.SetPoint(static_cast<float>(ParseDouble(x)), static_cast<float>(ParseDouble(y)));
        return kSuccess;
    }
    if (text.size() > 1 && text.back() == 'L' && IsInteger(text.substr(0, text.size() - 1)))
    {
        value.SetInt64(ParseInt64(text));
        return kSuccess;
    }
    if (IsInteger(text))
    {
        const int64_t wide = ParseInt64(text);
        if (wide < INT32_MIN || wide > INT32_MAX)
            return kBadArgument;
        value.SetInt32(static_cast<int32_t>(wide));
        return kSuccess;
    }
    if (IsNumber(text))
    {
        value.SetFloat(static_cast<float>(ParseDouble(text)));
        return kSuccess;
    }
    return kBadArgument;
}

std::string DescribeChange(const ControlPointAddress& address, const ControlPointValue& value)
{
    return std::string(address.ToString(false).View()) + " = " + std::string(value.ToString().View());
}

} // namespace simulator
