#pragma once

// An X server of the test's own (Xvfb, installed by tools/install-deps.sh), for what only a real window
// system shows: windows of another size than asked for, a window destroyed by another program, a server
// that goes away. It has no window manager, so a window takes any size it is given at once and a
// full-screen request is carried out by nobody. The server says its display number on a pipe once it
// accepts connections, so nothing waits on a clock; it is stopped (and waited for) when the object goes.

#include <string>

namespace KV50::Test
{

class TXServer
{
public:
    // A screen of width x height at 24 bits.
    TXServer(int width, int height);
    ~TXServer();
    TXServer(const TXServer&) = delete;
    TXServer& operator=(const TXServer&) = delete;

    // Empty when it runs; otherwise why it does not.
    const std::string& GetError() const { return mError; }
    // ":<number>", for DISPLAY.
    const std::string& GetDisplay() const { return mDisplay; }
    // Ends the server now (as a crash or a killed session would): its clients lose their connection.
    void Stop();

private:
    int mPid = -1;
    std::string mDisplay;
    std::string mError;
};

// DISPLAY set to the server and SDL told to use X11 for the object's life; both put back afterwards.
class TUseXServer
{
public:
    explicit TUseXServer(const TXServer& server);
    ~TUseXServer();
    TUseXServer(const TUseXServer&) = delete;
    TUseXServer& operator=(const TUseXServer&) = delete;

private:
    std::string mDisplay, mDriver;
    bool mHadDisplay = false, mHadDriver = false;
};

} // namespace KV50::Test
