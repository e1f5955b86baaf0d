/*
 * Turns the collected figures into a report. Cells flattens a Figure into six strings in the order
 * of the headings, and both renderers write the headings and then the rows from such arrays. Text
 * needs two passes, one to find the column widths and one to write, while Markdown writes straight
 * away. AllGoalsMet reduces the same rows to one answer.
 */
#include "bench/figure_table.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace bench {
namespace {

constexpr std::size_t ColumnCount = 6;
const std::array<std::string, ColumnCount> Headings{"Figure", "Measured", "Compared with", "Ratio", "Goal", "Met"};

// The order must follow Headings, since a cell belongs to its heading by position alone.
std::array<std::string, ColumnCount> Cells(const Figure& figure)
{
    const std::string met = figure.met ? (*figure.met ? "yes" : "NO") : "-";
    return {figure.name, figure.measured, figure.comparedWith, figure.ratio, figure.goal, met};
}

}  // namespace

// Rounds as printf does, so 12.345 with 1 decimal gives "12.3"; text beyond 63 characters is cut
// off.
std::string Fixed(double value, int decimals)
{
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "%.*f", decimals, value);
    return text.data();
}

std::string FigureTable::Text() const
{
    std::array<std::size_t, ColumnCount> widths{};
    for (std::size_t column = 0; column < ColumnCount; ++column)
        widths[column] = Headings[column].size();
    // No cell can be wider than its column after this pass, so the unsigned subtraction that works
    // out the padding never wraps.
    for (const Figure& figure : figures_) {
        const auto cells = Cells(figure);
        for (std::size_t column = 0; column < ColumnCount; ++column)
            widths[column] = std::max(widths[column], cells[column].size());
    }
    std::string text;
    const auto line = [&](const std::array<std::string, ColumnCount>& cells) {
        for (std::size_t column = 0; column < ColumnCount; ++column) {
            text += cells[column];
            if (column + 1 < ColumnCount)
                text += std::string(widths[column] - cells[column].size() + 2, ' ');
        }
        // An empty last cell would leave padding behind; the newline of the line before stops the
        // loop.
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        text += '\n';
    };
    line(Headings);
    std::array<std::string, ColumnCount> rule;
    for (std::size_t column = 0; column < ColumnCount; ++column)
        rule[column] = std::string(widths[column], '-');
    line(rule);
    for (const Figure& figure : figures_)
        line(Cells(figure));
    return text;
}

std::string FigureTable::Markdown() const
{
    std::string text;
    const auto line = [&](const std::array<std::string, ColumnCount>& cells) {
        text += '|';
        for (const std::string& cell : cells)
            text += ' ' + cell + " |";
        text += '\n';
    };
    line(Headings);
    // One group of dashes per column, so it has to change together with ColumnCount.
    text += "|---|---|---|---|---|---|\n";
    for (const Figure& figure : figures_)
        line(Cells(figure));
    return text;
}

bool FigureTable::AllGoalsMet() const
{
    // A figure without a goal counts as met, and so does an empty table.
    return std::ranges::all_of(figures_, [](const Figure& figure) { return figure.met.value_or(true); });
}

}  // namespace bench
