// `orvelin-cli faceplates`: a contact sheet of every rack module's faceplate, to look at the
// artwork without building a rack. All 45 faces at their natural widths and the rack's face
// height, left to right in type order: the upper row with the power switch on, the lower row
// off. The last line printed is
//   RESULT width=<sheet width> height=<sheet height> faces=<faces drawn> blank=<blank panels>

#include "CliSupport.h"
#include "dsp/effects/rack/FXModuleList.h"
#include "ui/look/DerurodLookAndFeel.h"
#include "ui/rack/ModularRackCanvas.h"
#include "ui/rack/faceplates/ModuleFaceplatePainter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

void printFaceplatesUsage(std::ostream& out)
{
    out << "usage: orvelin-cli faceplates --out FILE.png\n"
           "  --out FILE.png where the contact sheet of all module faceplates goes\n";
}

// The tool's files compile together: this file's names stay in a namespace of its own.
namespace faceplates_command
{
namespace
{
constexpr float faceHeight = 356.0f; // the rack page's faces: a 380 px canvas less 12 px above and below
constexpr float margin = 16.0f, gap = 4.0f;

int badArguments(const juce::String& message)
{
    std::cerr << "orvelin-cli faceplates: " << message << "\n";
    printFaceplatesUsage(std::cerr);
    return 2;
}
} // namespace
} // namespace faceplates_command

int runFaceplatesCommand(const juce::StringArray& args)
{
    using namespace faceplates_command;
    juce::File outFile;
    for (int i = 0; i < args.size(); ++i)
    {
        if (const auto problem = orvelin::cli::optionProblem(args, i, {"--out"}); problem.isNotEmpty())
            return badArguments(problem);
        outFile = orvelin::cli::argumentFile(args[++i]);
    }
    if (outFile == juce::File())
        return badArguments("--out FILE.png is required");
    if (!outFile.hasFileExtension("png"))
        return badArguments("--out takes a .png file");
    if (const auto problem = orvelin::cli::outputFileProblem(outFile); problem.isNotEmpty())
        return badArguments(problem);

    const auto naturalWidth = [](int type) { return VynUI::ModularRackCanvas::getDefForType(type).width; };
    float width = margin;
    for (int type = 0; type < VynDSP::FX_NUM_TYPES; ++type)
        width += naturalWidth(type) + gap;
    width += margin - gap;
    const float height = 12.0f + faceHeight + 12.0f + faceHeight + 12.0f;

    // The faces' text uses the application's typeface, as in the editor.
    VynUI::DerurodLookAndFeel look;
    juce::LookAndFeel::setDefaultLookAndFeel(&look);

    // Live faces show something other than rest: a driven tape, working compressors.
    VynUI::FaceplateLiveValues live;
    live.tapeDriveLevel = 0.6f;
    live.compressorGainReductionDb = 6.0f;
    live.gainReductionDbForSlot = [](int) { return 9.0f; };

    juce::Image sheet(juce::Image::ARGB, static_cast<int>(width), static_cast<int>(height), true);
    int drawn = 0;
    {
        juce::Graphics g(sheet);
        g.fillAll(juce::Colour(0xff0d0f12u));
        for (int row = 0; row < 2; ++row)
        {
            float x = margin;
            const float y = 12.0f + static_cast<float>(row) * (faceHeight + 12.0f);
            for (int type = 0; type < VynDSP::FX_NUM_TYPES; ++type)
            {
                const juce::Rectangle<float> bounds(x, y, naturalWidth(type), faceHeight);
                VynUI::ModuleFaceplatePainter::paintModuleFaceplate(g, 0, static_cast<VynDSP::FXType>(type), bounds,
                                                                    row == 0, live);
                drawn += row == 0 && VynUI::ModuleFaceplatePainter::hasFace(type) ? 1 : 0;
                x += naturalWidth(type) + gap;
            }
        }
    }
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);

    if (const auto written = orvelin::cli::writePng(sheet, outFile); written.failed())
        return orvelin::cli::writeFailed("faceplates", written);
    std::cout << "RESULT width=" << sheet.getWidth() << " height=" << sheet.getHeight() << " faces=" << drawn
              << " blank=" << VynDSP::FX_NUM_TYPES - drawn << "\n";
    return 0;
}
