#pragma once
// The one way long work on the GUI thread hands pending window messages to the message loop.
// The window program points the pump at Qt's event processing, the command line at its own
// cancel check; by default it does nothing.

#include <functional>

using TMessagePump = std::function<void()>;

// Runs the current pump once.
void ProcessMessages();
// Installs a pump (an empty function restores the default) and returns the previous one.
TMessagePump SetMessagePump(TMessagePump pump);
