#include "files/SettingsFile.h"

#include "files/AtomicFile.h"
#include "presets/NestingGuard.h"

#include <iostream>

namespace VynDSP
{

namespace detail
{
SettingsFileGuard::SettingsFileGuard(const juce::PropertiesFile::Options& options)
{
    // The wrapper's parser has no depth guard: a file nested deeply enough would overflow the
    // stack at every start.
    NestingGuard::setAsideUnsafeXmlFile(options.getDefaultFile(), &setAside);
}
} // namespace detail

SettingsFile::SettingsFile(const juce::PropertiesFile::Options& options)
    : detail::SettingsFileGuard(options), juce::PropertiesFile(options), writeDelayMs(options.millisecondsBeforeSaving)
{
    // Read as nothing, the file would be written over with a fresh one at the first change.
    if (!isValidFile() && getFile().existsAsFile())
    {
        if (NestingGuard::moveAside(getFile(), &setAside).wasOk())
            reload();
        else
            unreadableLeftInPlace = true;
    }
}

SettingsFile::~SettingsFile()
{
    writeAndReport();
    // The base class would try once more, through a writer that can leave a short file.
    setNeedsToBeSaved(false);
}

juce::String SettingsFile::startNotice() const
{
    const auto path = getFile().getFullPathName();
    if (unreadableLeftInPlace)
        return "The settings file " + path +
               " could not be read, nor moved aside. It is left as it is, and nothing is saved over it.";
    if (setAside != juce::File())
        return "The settings file " + path + " could not be read. It is kept beside it as " + setAside.getFileName() +
               ", and the audio setup and the last session start from their defaults.";
    return {};
}

juce::Result SettingsFile::writeIfNeeded()
{
    return needsToBeSaved() ? write() : juce::Result::ok();
}

void SettingsFile::propertyChanged()
{
    sendChangeMessage();
    setNeedsToBeSaved(true);
    if (writeDelayMs > 0)
        deferred.startTimer(writeDelayMs);
    else if (writeDelayMs == 0)
        writeAndReport();
}

// The wrapper's own layout, so the file reads back in any version of it: one "VALUE" per key,
// a value that is XML as a child element, any other as the attribute "val".
juce::Result SettingsFile::write()
{
    deferred.stopTimer();
    if (unreadableLeftInPlace)
        return juce::Result::fail("the unreadable settings file is not written over");
    if (const auto created = getFile().getParentDirectory().createDirectory(); created.failed())
        return created;

    const juce::ScopedLock lock(getLock());
    juce::XmlElement document("PROPERTIES");
    const auto& properties = getAllProperties();
    for (int i = 0; i < properties.size(); ++i)
    {
        auto* entry = document.createNewChildElement("VALUE");
        entry->setAttribute("name", properties.getAllKeys()[i]);
        if (auto element = NestingGuard::parseXml(properties.getAllValues()[i]))
            entry->addChildElement(element.release());
        else
            entry->setAttribute("val", properties.getAllValues()[i]);
    }
    const auto written = writeXmlAtomically(getFile(), document);
    if (written.wasOk())
        setNeedsToBeSaved(false);
    return written;
}

void SettingsFile::writeAndReport()
{
    if (const auto written = writeIfNeeded(); written.failed())
        std::cerr << "could not write the settings file " << getFile().getFullPathName() << ": "
                  << written.getErrorMessage() << std::endl;
}

void SettingsFile::Deferred::timerCallback()
{
    stopTimer();
    settings.writeAndReport();
}

} // namespace VynDSP
