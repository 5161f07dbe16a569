/*
 * Builds the updater's settings in two layers: the build's constants first, then the values of an
 * optional JSON file under the home folder. A missing file returns early with the first layer. One
 * that is not a JSON object does too, after a log line. Otherwise a member of the wrong type is
 * passed over on its own, so the others still count.
 */
#include "update/UpdateSettings.h"

#include "base/Base64.h"
#include "base/Log.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>

namespace vorrata {

UpdateSettings UpdateSettings::load() {
    UpdateSettings settings;
    settings.feed = QUrl(QStringLiteral(VORRATA_UPDATE_FEED));
    // A constant that does not decode leaves the key empty, which the struct defines as "none
    // known".
    settings.publicKey = base64Decode(VORRATA_UPDATE_PUBLIC_KEY).value_or("");
    settings.interval = std::chrono::seconds(VORRATA_UPDATE_INTERVAL);
    const std::filesystem::path home = QDir::homePath().toStdString();
    settings.prefix = home / ".local" / "opt" / "vorrata";

    QFile file(QDir::homePath() + QStringLiteral("/.vorrata/update.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        return settings;
    }
    // Reading stops at 64 KiB, so a huge file cannot fill memory. JSON cut off there no longer
    // parses and ends in the branch below.
    const QJsonDocument document = QJsonDocument::fromJson(file.read(64 * 1024));
    if (!document.isObject()) {
        log("UpdateSettings", "update.json is not a JSON object; the built-in settings hold");
        return settings;
    }
    const QJsonObject object = document.object();
    if (object.value(QStringLiteral("feed")).isString()) {
        settings.feed = QUrl(object.value(QStringLiteral("feed")).toString());
    }
    if (object.value(QStringLiteral("publicKey")).isString()) {
        settings.publicKey =
            base64Decode(object.value(QStringLiteral("publicKey")).toString().toStdString())
                .value_or("");
    }
    // The interval has a floor of 60 seconds: 3600 stays 3600, 10 becomes 60. A number with a
    // fraction, such as 90.5, makes toInteger() give 0 and so ends at 60 as well.
    if (object.value(QStringLiteral("intervalSeconds")).isDouble()) {
        settings.interval = std::chrono::seconds(
            std::max<int64_t>(60, object.value(QStringLiteral("intervalSeconds")).toInteger()));
    }
    if (object.value(QStringLiteral("prefix")).isString()) {
        settings.prefix = object.value(QStringLiteral("prefix")).toString().toStdString();
    }
    // Unlike the members above, this one is assigned in any case; absent or not a boolean, it
    // becomes false.
    settings.allowLoopbackHttp = object.value(QStringLiteral("allowLoopbackHttp")).toBool(false);
    return settings;
}

std::string UpdateSettings::platform() {
    return "linux-" + QSysInfo::currentCpuArchitecture().toStdString();
}

} // namespace vorrata
