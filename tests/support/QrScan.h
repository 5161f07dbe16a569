#pragma once

#include "support/Process.h"

#include <QImage>
#include <QString>
#include <QTemporaryDir>

#include <string>

namespace vorrata::test {

/**
 * What a phone's reader makes of a picture: the exact bytes of the one QR symbol in it, read
 * by zbarimg, or a text in parentheses saying why there are none.
 */
inline std::string scannedCode(const QImage& image) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("code.png"));
    if (!image.save(path)) {
        return "(not saved)";
    }
    // Only the decoded bytes: zbarimg's own complaints (no system bus) go to stderr.
    auto result = runProcess({"sh", "-c", "exec zbarimg -q --raw -Sbinary \"$1\" 2>/dev/null", "sh",
                              path.toStdString()});
    if (result.exitCode != 0) {
        return "(zbarimg failed: " + result.output + ")";
    }
    if (!result.output.empty() && result.output.back() == '\n') {
        result.output.pop_back();
    }
    return result.output;
}

} // namespace vorrata::test
