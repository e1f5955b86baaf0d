#pragma once

// The benchmark's result: one row per figure, with what it is compared with,
// the ratio of the two, and the goal it is held to.

#include <optional>
#include <string>
#include <vector>

namespace bench {

struct Figure {
    std::string name;
    std::string measured;
    std::string comparedWith;
    std::string ratio;
    std::string goal;
    std::optional<bool> met;  // none: a figure with no goal of its own
};

class FigureTable {
public:
    void Add(Figure figure) { figures_.push_back(std::move(figure)); }
    const std::vector<Figure>& Figures() const { return figures_; }
    // Aligned columns for a terminal, or a Markdown table.
    std::string Text() const;
    std::string Markdown() const;
    bool AllGoalsMet() const;

private:
    std::vector<Figure> figures_;
};

// "12.3" with the given number of decimals.
std::string Fixed(double value, int decimals);

}  // namespace bench
