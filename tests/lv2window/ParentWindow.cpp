#include "ParentWindow.h"

#include <X11/Xlib.h>
#include <unistd.h>

namespace
{
// A host's toolkit reports X errors and goes on; a plug-in's framework installs no handler.
int reportError (Display*, XErrorEvent*) { return 0; }
} // namespace

ParentWindow::ParentWindow (int width, int height)
{
    // As hosts that embed X11 windows do, before any other Xlib call of the process.
    static const bool threadsReady = XInitThreads() != 0;
    if (! threadsReady)
        return;
    XSetErrorHandler (reportError);
    // The virtual display refuses a connection now and then while an earlier one of this
    // process is being closed; a host's display would be there to begin with.
    Display* x = nullptr;
    for (int attempt = 0; attempt < 50 && x == nullptr; ++attempt)
        if ((x = XOpenDisplay (nullptr)) == nullptr)
            usleep (100000);
    if (x == nullptr)
        return;
    display = x;
    window = XCreateSimpleWindow (x, DefaultRootWindow (x), 0, 0, (unsigned) width, (unsigned) height, 0, 0, 0);
    XMapWindow (x, window);
    XFlush (x);
}

ParentWindow::~ParentWindow()
{
    if (display == nullptr)
        return;
    auto* x = static_cast<Display*> (display);
    XDestroyWindow (x, window);
    XCloseDisplay (x);
}

void* ParentWindow::handle() const { return reinterpret_cast<void*> (window); }
