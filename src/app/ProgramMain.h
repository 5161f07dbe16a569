#pragma once

#include "app/Application.h"

namespace vorrata {

/**
 * The program's life after its QGuiApplication is made: hands the links to a running instance
 * of this user's library and ends, or builds the Application with `options`, opens the window
 * and runs the event loop until quit (the window closed, the Quit command or a quit signal).
 * Returns the exit status.
 */
int runProgram(Application::Options options);

} // namespace vorrata
