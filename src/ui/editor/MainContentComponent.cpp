#include "ui/editor/MainContentComponent.h"

#include "ui/editor/PluginEditor.h"

namespace art = VynUI::PanelArt;

void MainContentComponent::paint(juce::Graphics& g)
{
    const auto& look = editor.derurodLookAndFeel;
    art::drawBackground(g, editor.panelImages, getWidth(), getHeight());

    if (!editor.logoFace.isValid())
        editor.initEmbossedLogo();
    art::drawLogo(g, {editor.logoFace, editor.logoHighlight, editor.logoDropShadow});

    const double seconds = juce::Time::getMillisecondCounterHiRes() * 0.001;
    art::drawPowerLamp(g, look, static_cast<float>(getWidth() - 92), art::lampFlicker(seconds));
    art::drawHeaderLabels(g, look);

    // A covering page hides the whole panel area; the Perform page's pads leave it showing.
    if (editor.isCoveringPageOpen())
        return;
    art::drawFrames(g, look);
    art::drawOscillatorPanel(g);
    art::drawSubHeaders(g, look);
    art::drawCaptions(g, look);
}

void MainContentComponent::resized()
{
    auto& e = editor;
    const int W = getWidth(), H = getHeight();

    e.presetBar.setBounds(303, 28, 340, 28);
    e.mutateButton.setBounds(651, 28, 66, 28);
    e.seqPageButton.setBounds(725, 12, 80, 28);
    e.fxPageButton.setBounds(811, 12, 88, 28);
    e.menuPageButton.setBounds(905, 12, 78, 28);
    e.performPageButton.setBounds(725, 45, 80, 28);
    e.scopePageButton.setBounds(811, 45, 88, 28);
    e.zenPageButton.setBounds(905, 45, 78, 28);
    if (e.mpeDrawer != nullptr)
        e.mpeDrawer->setBounds(685, 48, 490, 130);

    const juce::Rectangle<int> pageArea(47, 82, W - 94, 444);
    for (juce::Component* page :
         {static_cast<juce::Component*>(e.zenView.get()), static_cast<juce::Component*>(e.seqView.get()),
          static_cast<juce::Component*>(e.fxRackView.get()), static_cast<juce::Component*>(e.oscilloscopeView.get()),
          static_cast<juce::Component*>(e.performView.get()), static_cast<juce::Component*>(e.presetBrowser.get())})
        if (page != nullptr)
            page->setBounds(pageArea);

    if (e.joystick != nullptr)
        e.joystick->setBounds(49, 358, 146, 162);

    e.lfoTabs[0].setBounds(346, 83, 62, 23);
    e.lfoTabs[1].setBounds(410, 83, 62, 23);
    for (int i = 0; i < 3; ++i)
    {
        e.oscTabs[static_cast<size_t>(i)].setBounds(605 + 82 * i, 83, 78, 23);
        e.waveformDisplays[static_cast<size_t>(i)].setBounds(577, 130, 114, 36);
    }

    for (size_t i = 0; i < VynUI::panelControls.size(); ++i)
    {
        const auto& row = VynUI::panelControls[i];
        if (row.placed && e.panelComponents[i] != nullptr)
            e.panelComponents[i]->setBounds(row.bounds);
    }
    e.updateLfoStripVisibility();
    e.updateOscStripVisibility();

    if (e.keyboard != nullptr)
        e.keyboard->setBounds(47, 534, W - 94, H - 542);
}
