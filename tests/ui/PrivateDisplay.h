#pragma once

// A private X server for the UI tests: started before JUCE initialises (this environment is
// registered during static initialisation, ahead of the one that creates the JUCE initialiser)
// and stopped after JUCE has shut down. Tests never see the user's display. Without Xvfb no
// display is set, and tests that need one skip themselves.
//
// The fixture keeps a connection of its own open for the whole run. It creates the window-manager
// atoms a bare server lacks (JUCE looks them up without creating them and then fails on the null
// atom), and with -terminate the server quits by itself once that connection closes, so even a
// crashed test binary leaves no server behind.

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>

namespace orvelin::test::ui
{

class PrivateDisplay : public ::testing::Environment
{
public:
    static bool available() { return instance != nullptr && instance->display.isNotEmpty(); }

    void SetUp() override
    {
        instance = this;
        // Until our own server is up, and for good when it is not: a display nobody serves. JUCE
        // falls back to ":0" when DISPLAY is unset, and a server there that stops mid-run would
        // end the test program.
        setenv("DISPLAY", ":65533", 1);
        // -displayfd writes the number it chose once the server accepts clients.
        const juce::StringArray command {"Xvfb", "-displayfd",   "1",         "-terminate", "-screen",
                                         "0",    "1920x1080x24", "-nolisten", "tcp"};
        if (!server.start(command, juce::ChildProcess::wantStdOut))
            return;
        juce::String number;
        char c = 0;
        while (server.readProcessOutput(&c, 1) == 1 && c != '\n')
            number += c;
        if (number.trim().containsOnly("0123456789") && number.trim().isNotEmpty())
        {
            const auto name = ":" + number.trim();
            if (holdConnection(name))
            {
                display = name;
                setenv("DISPLAY", display.toRawUTF8(), 1);
            }
        }
    }

    void TearDown() override
    {
        if (connection != nullptr)
            closeDisplay(connection);
        connection = nullptr;
        if (server.isRunning())
            server.kill();
        unsetenv("DISPLAY");
        instance = nullptr;
    }

private:
    using OpenDisplay = void* (*)(const char*);
    using InternAtom = unsigned long (*)(void*, const char*, int);
    using CloseDisplay = int (*)(void*);

    bool holdConnection(const juce::String& name)
    {
        void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
        if (x11 == nullptr)
            return false;
        const auto open = reinterpret_cast<OpenDisplay>(dlsym(x11, "XOpenDisplay"));
        const auto intern = reinterpret_cast<InternAtom>(dlsym(x11, "XInternAtom"));
        closeDisplay = reinterpret_cast<CloseDisplay>(dlsym(x11, "XCloseDisplay"));
        if (open == nullptr || intern == nullptr || closeDisplay == nullptr)
            return false;
        connection = open(name.toRawUTF8());
        if (connection == nullptr)
            return false;
        for (const char* atom :
             {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_STATE", "_NET_WM_NAME", "_NET_WM_PID", "_NET_WM_PING",
              "_NET_WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE_SKIP_TASKBAR",
              "_NET_WM_STATE_ABOVE", "_NET_WM_ICON", "_NET_FRAME_EXTENTS", "_MOTIF_WM_HINTS", "_NET_ACTIVE_WINDOW",
              "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_WINDOW_TYPE_DIALOG", "_NET_WM_STATE_HIDDEN"})
            intern(connection, atom, 0);
        return true;
    }

    void* connection = nullptr;
    CloseDisplay closeDisplay = nullptr;
    inline static PrivateDisplay* instance = nullptr;
    juce::ChildProcess server;
    juce::String display;
};

inline ::testing::Environment* const privateDisplayEnvironment =
    ::testing::AddGlobalTestEnvironment(new PrivateDisplay);

} // namespace orvelin::test::ui
