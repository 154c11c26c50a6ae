#pragma once

// A host's top-level window on the display, for the plug-in's window to go in (Xlib kept out
// of the framework's namespace).
class ParentWindow
{
public:
    ParentWindow (int width, int height);
    ~ParentWindow();
    bool isOpen() const { return display != nullptr; }
    void* handle() const; // the X window, as the host hands it to a UI

    ParentWindow (const ParentWindow&) = delete;
    ParentWindow& operator= (const ParentWindow&) = delete;

private:
    void* display = nullptr;
    unsigned long window = 0;
};
