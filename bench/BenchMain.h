#pragma once

#include <functional>

namespace orvelin::bench
{

// Every benchmark file is part of one program with one main. A file whose cases need work around
// the run keeps a static RunHooks: `beforeRun` runs once JUCE is initialised, before the command
// line is read (cases registered from a table the library builds), and `afterRun` once the cases
// ran, while JUCE is still initialised (what a case keeps for the next one, such as an editor).
struct RunHooks
{
    explicit RunHooks(std::function<void()> beforeRun, std::function<void()> afterRun = {});
};

} // namespace orvelin::bench
