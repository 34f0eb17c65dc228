/*
 * Paints a 16 by 16 character bitmap into a transparent image, one pixel per character, and wraps
 * it as a mouse cursor.
 */
#include "ui/look/DraggingHandCursor.h"

namespace VynUI
{

juce::MouseCursor makeDraggingHandCursor()
{
    // '#' outline, '.' palm, ' ' clear.
    static constexpr const char* rows[] = {
        "       ##       ", "   ## #..###    ", "  #..##..#..#   ", "  #..##..#..# # ",
        "   #..#..#..##.#", "   #..#..#..#..#", " ## #.......#..#", "#..##..........#",
        "#...#.........# ", " #............# ", "  #...........# ", "  #..........#  ",
        "   #.........#  ", "    #.......#   ", "     #......#   ", "     #......#   ",
    };
    // Must match the bitmap above: the loops index rows[y][x] unchecked, so it needs 16 rows of 16
    // characters.
    constexpr int size = 16;
    juce::Image image(juce::Image::ARGB, size, size, true);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            if (const char c = rows[y][x]; c != ' ')
                image.setPixelAt(x, y, c == '#' ? juce::Colours::black : juce::Colours::white);
    return juce::MouseCursor(image, 8, 7);
}

} // namespace VynUI
