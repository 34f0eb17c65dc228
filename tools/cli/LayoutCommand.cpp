// `orvelin-cli layout`: builds the real editor offscreen, opens a page through the editor's own
// switch and prints where every showing control sits on the 1560 x 720 panel canvas, one JSON
// object a line:
//   {"x":..,"y":..,"w":..,"h":..,"kind":"<class>","key":"<parameter ID, text or name>","depth":N}
// Scripts that drive the application with a pointer read it to find their targets by name, and
// scale the canvas positions by the window's own size.

#include "processor/PluginProcessor.h"
#include "ui/editor/PluginEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <cxxabi.h>
#include <iostream>
#include <memory>
#include <typeinfo>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

void printLayoutUsage(std::ostream& out)
{
    out << "usage: orvelin-cli layout [--page main|seq|rack|scope|perform|zen|browser]\n"
           "  prints every showing component's bounds on the 1560 x 720 canvas as JSON lines\n";
}

// The tool's files compile together: this file's names stay in a namespace of its own.
namespace layout_command
{
namespace
{

juce::String className(const juce::Component& component)
{
    const char* mangled = typeid(component).name();
    int status = 0;
    char* readable = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    juce::String name = status == 0 && readable != nullptr ? juce::String(readable) : juce::String(mangled);
    std::free(readable);
    return name;
}

// What a script names the component by: its parameter, else its text, else its name or ID.
juce::String keyOf(const juce::Component& component)
{
    if (const auto* id = component.getProperties().getVarPointer("paramID");
        id != nullptr && id->toString().isNotEmpty())
        return id->toString();
    if (const auto* button = dynamic_cast<const juce::Button*>(&component);
        button != nullptr && button->getButtonText().isNotEmpty())
        return button->getButtonText();
    if (const auto* tab = dynamic_cast<const VynUI::OscTabButton*>(&component); tab != nullptr)
        return tab->tabName;
    if (component.getName().isNotEmpty())
        return component.getName();
    return component.getComponentID();
}

void printTree(const juce::Component& root, const juce::Component& component, int depth)
{
    for (const auto* child : component.getChildren())
    {
        if (!child->isVisible() || child->getWidth() <= 0 || child->getHeight() <= 0)
            continue;
        const auto area = root.getLocalArea(child, child->getLocalBounds());
        auto line = std::make_unique<juce::DynamicObject>();
        line->setProperty("x", area.getX());
        line->setProperty("y", area.getY());
        line->setProperty("w", area.getWidth());
        line->setProperty("h", area.getHeight());
        line->setProperty("kind", className(*child));
        line->setProperty("key", keyOf(*child));
        line->setProperty("depth", depth);
        std::cout << juce::JSON::toString(juce::var(line.release()), true) << "\n";
        printTree(root, *child, depth + 1);
    }
}
} // namespace
} // namespace layout_command

int runLayoutCommand(const juce::StringArray& args)
{
    using namespace layout_command;
    juce::String page = "main";
    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--page" && i + 1 < args.size())
            page = args[++i];
        else
        {
            printLayoutUsage(std::cerr);
            return 2;
        }
    }
    static const juce::StringArray pages {"main", "seq", "rack", "scope", "perform", "zen", "browser"};
    if (!pages.contains(page))
    {
        printLayoutUsage(std::cerr);
        return 2;
    }

    std::unique_ptr<juce::AudioProcessor> created(createPluginFilter());
    auto* processor = dynamic_cast<VynAudioProcessor*>(created.get());
    if (processor == nullptr)
        return 1;
    auto* editor = dynamic_cast<VynAudioProcessorEditor*>(processor->createEditor());
    if (editor == nullptr)
        return 1;
    editor->setSize(1560, 720);
    if (page == "seq")
        editor->setSeqViewActive(true);
    else if (page == "rack")
        editor->setFxRackViewActive(true);
    else if (page == "scope")
        editor->setOscilloscopeViewActive(true);
    else if (page == "perform")
        editor->setPerformViewActive(true);
    else if (page == "zen")
        editor->setZenViewActive(true);
    else if (page == "browser")
        editor->toggleBrowser();

    printTree(editor->mainContent, editor->mainContent, 0);

    processor->editorBeingDeleted(editor);
    delete editor;
    return 0;
}
