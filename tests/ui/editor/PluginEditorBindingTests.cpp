/*
 * Checks that the controls built from the panelControls table are tied to the processor's
 * parameters and appear when they should. Changes are followed in both directions: a control is
 * moved and its parameter read, or parameters are set first and the controls read once the editor
 * has opened. The rest switches tabs, pages and the pressure drawer and looks at which controls
 * remain visible. Controls are looked up by parameter ID, so the IDs in the table are the link
 * between the two sides.
 */
#include "EditorTestSupport.h"
#include "ui/editor/controls/ElegantComboBox.h"
#include "ui/editor/controls/LfoRouteToggle.h"
#include "ui/editor/controls/SegmentedSwitchSlider.h"
#include "ui/look/ControlProperties.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using namespace orvelin::test::ui;
namespace props = VynUI::ControlProperties;
using VynUI::ControlKind;
using VynUI::PanelSection;

// Adds nothing to EditorTest; it gives these tests a suite name of their own.
class PluginEditorBinding : public EditorTest
{
};

TEST_F(PluginEditorBinding, EveryRowIsBoundAsItsKindAndMarkedForLearning)
{
    auto& e = openEditor();
    std::map<std::string, int> kinds;
    for (size_t i = 0; i < VynUI::panelControls.size(); ++i)
    {
        const auto& row = VynUI::panelControls[i];
        const juce::String id(row.id);
        SCOPED_TRACE(id.toStdString());
        auto* c = e.getPanelControl(id);
        ASSERT_NE(c, nullptr);
        ASSERT_NE(processor.getValueTreeState().getParameter(id), nullptr);

        // The selector cast comes before the plain slider cast, so a component that is both counts
        // as a selector. A type that matches no branch leaves the name empty, and that, like
        // "other slider", becomes an extra key that fails the comparison of totals below.
        std::string kind;
        if (dynamic_cast<SegmentedSwitchSlider*>(c) != nullptr)
            kind = "selector";
        else if (auto* s = dynamic_cast<juce::Slider*>(c))
            kind = s->getSliderStyle() == juce::Slider::RotaryHorizontalVerticalDrag ? "knob" : "other slider";
        else if (dynamic_cast<juce::Button*>(c) != nullptr)
            kind = "button";
        else if (dynamic_cast<ElegantComboBox*>(c) != nullptr)
            kind = "combo";
        else if (dynamic_cast<VynUI::LfoRouteToggle*>(c) != nullptr)
            kind = "route";
        ++kinds[kind];

        // Header rows and route toggles carry no paramID. A missing property reads as an empty
        // string, which is what the next check expects for them.
        const bool learnable = row.section != PanelSection::header && row.kind != ControlKind::route;
        EXPECT_EQ(c->getProperties()[props::paramID].toString(), learnable ? id : juce::String());
        EXPECT_EQ(c->getProperties().contains(props::labels), kind == "selector");
        EXPECT_EQ(c->getProperties().contains(props::diodeStyle), id == "ARP_MODE");
        if (kind == "selector")
        {
            // As many steps as the parameter has choices, so each step is one choice.
            auto* choice = dynamic_cast<juce::AudioParameterChoice*>(processor.getValueTreeState().getParameter(id));
            ASSERT_NE(choice, nullptr);
            EXPECT_EQ(c->getProperties()[props::labels].size(), choice->choices.size());
        }
    }
    // Totals over the whole table, 182 rows in sum: adding, removing or retyping a row in
    // panelControls means changing the number here as well.
    EXPECT_EQ(kinds, (std::map<std::string, int> {
                         {"knob", 105}, {"selector", 28}, {"button", 38}, {"combo", 8}, {"route", 3}}));
    // The loop only showed that the property exists; this checks that it is also true.
    EXPECT_TRUE(static_cast<bool>(e.getPanelSlider("ARP_MODE")->getProperties()[props::diodeStyle]));
}

TEST_F(PluginEditorBinding, ControlsMoveTheirParameters)
{
    auto& e = openEditor();

    auto* volume = e.getPanelSlider("TOTAL_VOLUME");
    ASSERT_NE(volume, nullptr);
    EXPECT_TRUE(volume->isDoubleClickReturnEnabled());
    EXPECT_DOUBLE_EQ(volume->getDoubleClickReturnValue(), 5.0);

    auto* drive = e.getPanelButton("SYNTH_DRIVE_MODE");
    // A synchronous notification calls the listeners before setToggleState returns, so the
    // parameter can be read on the next line without running a message loop.
    drive->setToggleState(true, juce::sendNotificationSync);
    EXPECT_EQ(processor.getValueTreeState().getParameter("SYNTH_DRIVE_MODE")->getCurrentValueAsText(), "WARM");
    drive->setToggleState(false, juce::sendNotificationSync);
    EXPECT_EQ(processor.getValueTreeState().getParameter("SYNTH_DRIVE_MODE")->getCurrentValueAsText(), "CLEAN");

    // A knob on a choice parameter turns in whole steps, one per choice.
    auto* rate = e.getPanelSlider("ARP_RATE_SYNC");
    // Six choices give positions 0 to 5, so the maximum lands on the last choice, 1/32.
    EXPECT_EQ(rate->getRange(), juce::Range<double>(0.0, 5.0));
    EXPECT_DOUBLE_EQ(rate->getInterval(), 1.0);
    rate->setValue(rate->getMaximum(), juce::sendNotificationSync);
    EXPECT_EQ(processor.getValueTreeState().getParameter("ARP_RATE_SYNC")->getCurrentValueAsText(), "1/32");

    // The header selectors map items to choices by position.
    auto* temperament = e.getPanelComboBox("TEMPERAMENT");
    // Item IDs start at 1, since a combo box uses 0 for no selection, while choices start at 0:
    // item 3 is choice 2.
    temperament->setSelectedId(3, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ(*processor.getValueTreeState().getRawParameterValue("TEMPERAMENT"), 2.0f);

    auto* route = dynamic_cast<VynUI::LfoRouteToggle*>(e.getPanelControl("SYNTH_VCO1_LFO_ROUTE"));
    // Calls the toggle's callback directly in place of a click. One callback drives two
    // parameters: a route of 2 is stored and switches the LFO on, and 0 switches it off.
    route->onRouteChanged(2);
    EXPECT_FLOAT_EQ(*processor.getValueTreeState().getRawParameterValue("SYNTH_VCO1_LFO_ROUTE"), 2.0f);
    EXPECT_GT(*processor.getValueTreeState().getRawParameterValue("SYNTH_VCO1_LFO_ON"), 0.5f);
    route->onRouteChanged(0);
    EXPECT_LT(*processor.getValueTreeState().getRawParameterValue("SYNTH_VCO1_LFO_ON"), 0.5f);
}

TEST_F(PluginEditorBinding, ValuesSetBeforeOpeningShowOnOpening)
{
    // These come before openEditor, so the controls must pick the values up while the editor is
    // being built, not from a later change.
    setParameter("SYNTH_VCF_CUTOFF", 3.25f);
    setParameter("SYNTH_VCO2_LFO_ROUTE", 2.0f);
    setParameter("SYNTH_SPLIT", 2.0f);
    setParameter("ARP_SYNC", 1.0f);
    setParameter("STRINGS_SCALE_4", 1.0f);
    auto& e = openEditor();

    // The tolerance allows for float rounding when the value passes through the parameter's
    // normalised range.
    EXPECT_NEAR(e.getPanelSlider("SYNTH_VCF_CUTOFF")->getValue(), 3.25, 1e-4);
    EXPECT_EQ(e.getPanelComboBox("SYNTH_SPLIT")->getText(), "HIGH");
    EXPECT_TRUE(e.getPanelButton("STRINGS_SCALE_4")->getToggleState());
    auto* route = dynamic_cast<VynUI::LfoRouteToggle*>(e.getPanelControl("SYNTH_VCO2_LFO_ROUTE"));
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->routeState, 2);
    EXPECT_TRUE(route->getTooltip().contains("LFO 2"));
    // The clock switch decides which rate knob shows.
    EXPECT_TRUE(e.getPanelControl("ARP_RATE_SYNC")->isVisible());
    EXPECT_FALSE(e.getPanelControl("ARP_RATE_FREE")->isVisible());
}

TEST_F(PluginEditorBinding, PressureControlsLiveInTheDrawerOnly)
{
    auto& e = openEditor();
    ASSERT_NE(e.mpeDrawer, nullptr);
    EXPECT_FALSE(e.mpeDrawer->isVisible());
    for (const char* id :
         {"MPE_ENABLED", "AT_VCF_CUTOFF", "AT_VIBRATO", "AT_CROSS_MOD", "AT_BOWING", "MPE_TIMBRE_CUTOFF"})
    {
        auto* c = e.getPanelControl(id);
        ASSERT_NE(c, nullptr) << id;
        EXPECT_EQ(c->getParentComponent(), e.mpeDrawer.get()) << id;
        // isShowing also takes the parents into account, so a control that is itself visible still
        // counts as hidden inside the closed drawer.
        EXPECT_FALSE(c->isShowing()) << id;
    }
    auto* mpe = dynamic_cast<juce::TextButton*>(e.getPanelButton("MPE_ENABLED"));
    ASSERT_NE(mpe, nullptr);
    EXPECT_EQ(mpe->getButtonText(), "MPE ON");
    EXPECT_TRUE(mpe->getClickingTogglesState());

    // Opening a page hides the drawer with the rest of the panel.
    e.mpeDrawer->setVisible(true);
    // The drawer starts hidden, so it had to be shown by hand first; otherwise the check below
    // would pass without the page doing anything.
    e.setSeqViewActive(true);
    EXPECT_FALSE(e.mpeDrawer->isVisible());
}

TEST_F(PluginEditorBinding, TabsShowOneStripAtATime)
{
    auto& e = openEditor();
    // Reads the control's own flag, not its parents', and needs an ID that exists because the
    // pointer is not checked.
    const auto visible = [&](const char* id) { return e.getPanelControl(id)->isVisible(); };
    EXPECT_TRUE(visible("SYNTH_VCF_CUTOFF"));
    EXPECT_FALSE(visible("SYNTH_VCO2_VCF_CUTOFF"));
    // Switched off beforehand to show that choosing a tab also writes a parameter: setOscTab(1),
    // counting from 0, turns oscillator 2 back on.
    setParameter("SYNTH_VCO2_ON", 0.0f);
    e.setOscTab(1);
    EXPECT_FALSE(visible("SYNTH_VCF_CUTOFF"));
    EXPECT_TRUE(visible("SYNTH_VCO2_VCF_CUTOFF"));
    EXPECT_GT(*processor.getValueTreeState().getRawParameterValue("SYNTH_VCO2_ON"), 0.5f);
    for (const char* hidden : {"SYNTH_VCO1_WAVE", "SYNTH_VCO2_ON", "SYNTH_DETUNE_MEMORY", "BRASS_TRIG_SELECT"})
        EXPECT_FALSE(visible(hidden)) << hidden;

    e.setLfoTab(1);
    EXPECT_FALSE(visible("LFO_DEPTH"));
    EXPECT_TRUE(visible("LFO2_DEPTH"));
    // Exactly one of the two rate knobs may show; which one is left open, so the test does not
    // depend on the default of the sync switch.
    EXPECT_NE(visible("LFO2_SPEED"), visible("LFO2_SYNC_RATE"));

    e.setFxRackViewActive(true);
    EXPECT_FALSE(visible("LFO2_DEPTH"));
    EXPECT_FALSE(visible("TOTAL_VOLUME"));
    EXPECT_TRUE(visible("TEMPERAMENT")); // the option selectors stay
    e.setFxRackViewActive(false);
    EXPECT_TRUE(visible("TOTAL_VOLUME"));
}
} // namespace
