/*
 * Keeps at most one program path in a function-local static, where a later request replaces an
 * earlier one, and launches it detached from the destructor; with no request the destructor does
 * nothing.
 */
#include "app/Relaunch.h"

#include "base/Log.h"

#include <QProcess>
#include <QString>

namespace vorrata {

std::optional<std::filesystem::path>& RelaunchOnExit::pending() {
    static std::optional<std::filesystem::path> program;
    return program;
}

void RelaunchOnExit::request(std::filesystem::path program) {
    pending() = std::move(program);
}

RelaunchOnExit::~RelaunchOnExit() {
    if (const auto& program = pending()) {
        if (!QProcess::startDetached(QString::fromStdString(program->string()), {})) {
            log("RelaunchOnExit", "the updated program did not start: " + program->string());
        }
    }
}

} // namespace vorrata
