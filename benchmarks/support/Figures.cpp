/*
 * Collects figures, prints one line for each and turns the outcome into an exit code. The verdict
 * in the text and the code both come from Figure::Holds, so they cannot disagree.
 */
#include "support/Figures.h"

#include <cmath>
#include <utility>

namespace bench
{
namespace
{

std::string FormatNumber(double value)
{
    char text[64];
    // Three significant decimals are enough to judge against a target and read at a glance.
    std::snprintf(text, sizeof text, "%.4g", value);
    return text;
}

} // namespace

bool Figure::Holds() const
{
    // A failed measurement misses whichever way the goal points.
    if (std::isnan(result))
        return false;
    return goal == Goal::AtMost ? result <= target : result >= target;
}

void FigureReport::Add(Figure figure)
{
    mFigures.push_back(std::move(figure));
}

// Derives the target from the baseline: 200 with a factor of 0.5 gives 100. A baseline that is not
// a number makes the target one too, and the figure misses.
void FigureReport::AddRelative(std::string name, double result, double baseline, double factor, std::string unit,
                               Goal goal)
{
    Add(Figure{std::move(name), result, baseline, baseline * factor, std::move(unit), goal});
}

int FigureReport::Print(std::FILE* out) const
{
    bool allHold = true;
    for (const Figure& figure : mFigures)
    {
        std::fprintf(out, "%s\n", FormatFigure(figure).c_str());
        allHold = allHold && figure.Holds();
    }
    std::fflush(out);
    // An empty report gets its own code, so that a run that measured nothing does not pass.
    if (mFigures.empty())
        return 2;
    return allHold ? 0 : 1;
}

std::string FormatFigure(const Figure& figure)
{
    const std::string unit = figure.unit.empty() ? "" : " " + figure.unit;
    std::string line = figure.name + "  " + FormatNumber(figure.result) + unit;
    line += "  baseline " + (figure.baseline ? FormatNumber(*figure.baseline) + unit : std::string("-"));
    line += figure.goal == Goal::AtMost ? "  target <= " : "  target >= ";
    line += FormatNumber(figure.target) + unit;
    line += figure.Holds() ? "  ok" : "  MISS";
    return line;
}

} // namespace bench
