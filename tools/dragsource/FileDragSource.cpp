// orvelin-dragsource: a small window that starts an external file drag (an XDnD source on X11)
// when the mouse is pressed on it, so a scripted pointer can carry files onto another window as
// a file manager would.
//
// Usage: orvelin-dragsource [--at X,Y] FILE...
// The window ("file drag source", 160 x 80) opens at X,Y (default 0,0). Press the left button on
// it, move the pointer over the target and release there. The program prints "DRAG DONE" and
// quits when the target has finished with the drop, or "DRAG TIMEOUT" after ten minutes (a
// drop that never ends; whoever drives it decides sooner how long a slow machine may take).

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
class DragSurface : public juce::Component, public juce::DragAndDropContainer
{
public:
    explicit DragSurface(juce::StringArray filesToDrag) : files(std::move(filesToDrag)) { setSize(160, 80); }

    void paint(juce::Graphics& g) override
    {
        g.fillAll(juce::Colours::darkslategrey);
        g.setColour(juce::Colours::white);
        g.drawFittedText("drag " + juce::String(files.size()) + " file(s)", getLocalBounds(),
                         juce::Justification::centred, 2);
    }

    void mouseDown(const juce::MouseEvent&) override
    {
        if (started)
            return;
        started = performExternalDragDropOfFiles(files, false, this,
                                                 []
                                                 {
                                                     std::cout << "DRAG DONE" << std::endl;
                                                     juce::JUCEApplicationBase::quit();
                                                 });
        std::cout << (started ? "DRAG STARTED" : "DRAG REFUSED") << std::endl;
    }

private:
    juce::StringArray files;
    bool started = false;
};

class DragSourceApplication : public juce::JUCEApplication, private juce::Timer
{
public:
    const juce::String getApplicationName() override { return "file drag source"; }
    const juce::String getApplicationVersion() override { return "1.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise(const juce::String&) override
    {
        juce::StringArray files;
        juce::Point<int> at;
        const auto args = getCommandLineParameterArray();
        for (int i = 0; i < args.size(); ++i)
        {
            if (args[i] == "--at" && i + 1 < args.size())
            {
                const auto xy = juce::StringArray::fromTokens(args[++i], ",", "");
                at = {xy[0].getIntValue(), xy[1].getIntValue()};
            }
            else
                files.add(juce::File::getCurrentWorkingDirectory().getChildFile(args[i]).getFullPathName());
        }
        if (files.isEmpty())
        {
            std::cerr << "usage: orvelin-dragsource [--at X,Y] FILE...\n";
            setApplicationReturnValue(2);
            quit();
            return;
        }
        window = std::make_unique<juce::DocumentWindow>("file drag source", juce::Colours::black, 0, true);
        window->setUsingNativeTitleBar(true);
        window->setContentOwned(new DragSurface(files), true);
        window->setTopLeftPosition(at);
        window->setVisible(true);
        startTimer(10 * 60 * 1000);
    }

    void shutdown() override { window = nullptr; }
    void systemRequestedQuit() override { quit(); }

private:
    void timerCallback() override
    {
        std::cout << "DRAG TIMEOUT" << std::endl;
        setApplicationReturnValue(1);
        quit();
    }

    std::unique_ptr<juce::DocumentWindow> window;
};
} // namespace

// The shared code is built as a plug-in, whose headers turn the usual application macro into an
// error; the entry point is written out instead.
int main(int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase*
    { return new DragSourceApplication(); };
    return juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
}
