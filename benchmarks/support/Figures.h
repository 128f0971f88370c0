#pragma once

// The verdicts of a benchmark program. Each figure is one measured result, the baseline measured in
// the same run (where the target is stated relative to one), the target and whether it holds. The
// program prints them as lines that scripts/bench collects, and its exit status says whether every
// figure held:
//
//   <name>  <result> <unit>  baseline <baseline> <unit>  target <= <target> <unit>  ok|MISS
//
// One thread only; a program builds one report and prints it at its end.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace bench
{

/// Which side of the target a result must lie on.
enum class Goal
{
    AtMost,  ///< times, costs, sizes: the result may not exceed the target
    AtLeast, ///< speed-ups, counts that must be reached
};

struct Figure
{
    std::string name;
    double result = 0;
    std::optional<double> baseline; ///< measured in the same run; none where the target is absolute
    double target = 0;
    std::string unit;
    Goal goal = Goal::AtMost;

    /// A result that is not a number never holds.
    [[nodiscard]] bool Holds() const;
};

class FigureReport
{
public:
    void Add(Figure figure);

    /// Shorthand for a target that is a multiple of the baseline, as in "at most twice the relay".
    void AddRelative(std::string name, double result, double baseline, double factor, std::string unit,
                     Goal goal = Goal::AtMost);

    /// Prints one line per figure, in the order added, and returns the program's exit status: 0 when
    /// every figure holds, 1 when any misses, 2 when the report is empty (nothing was measured).
    [[nodiscard]] int Print(std::FILE* out = stdout) const;

    [[nodiscard]] const std::vector<Figure>& GetFigures() const { return mFigures; }

private:
    std::vector<Figure> mFigures;
};

/// The line that Print writes for one figure, without its newline.
[[nodiscard]] std::string FormatFigure(const Figure& figure);

} // namespace bench
