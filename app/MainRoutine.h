#pragma once
// The window program's main routine, run inside an existing QApplication: initialise the
// application object, create the main window and the hidden progress dialog, run the message
// loop until the main window is closed, destroy the forms. Returns the exit status, 0 also when
// the program ends at start-up (no audio system, no CD drive).
int VozodazMain();
