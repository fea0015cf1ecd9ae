#pragma once

// A connection to the test display, held while it lives. Test processes start
// many at a time against one Xvfb; a client that connects while the server is
// busy or resetting (it resets when its last client leaves) may be refused once.
// This connects with retries for a few seconds, and holding the connection keeps
// the server from resetting under the connections the test opens next.
class HeldDisplay {
public:
    HeldDisplay();
    ~HeldDisplay();
    HeldDisplay(const HeldDisplay&) = delete;
    HeldDisplay& operator=(const HeldDisplay&) = delete;

    bool connected() const { return display != nullptr; }

private:
    void* display = nullptr;  // Display*; Xlib's macros stay out of test headers
};
