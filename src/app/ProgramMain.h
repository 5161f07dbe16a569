#pragma once

#include "app/Application.h"

namespace vorrata {

class InstanceChannel;

/**
 * Opens in `application` the links later starts of the program send over `channel`, which
 * listens at `endpoint` from now on. False when it cannot listen there.
 */
bool passLinksTo(Application& application, InstanceChannel& channel, const QString& endpoint);

/**
 * The program's life after its QGuiApplication is made: hands the links to a running instance
 * of this user's library and ends, or builds the Application with `options`, opens the window
 * and runs the event loop until quit (the window closed, the Quit command or a quit signal).
 * Returns the exit status.
 */
int runProgram(Application::Options options);

} // namespace vorrata
