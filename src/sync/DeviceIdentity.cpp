/*
 * Finds or creates the stored id and name of this device and works out a default name from the
 * machine. loadForUser opens the user's settings, copies in values from an earlier place if no id
 * is there, and leaves the rest to load. The copy has to come before load, which would otherwise
 * store a fresh id, and with an id present the earlier place is no longer looked at.
 */
#include "sync/DeviceIdentity.h"

#include "base/SecureRandom.h"

#include <QFile>
#include <QSettings>
#include <QSysInfo>

namespace vorrata {

namespace {

// Both loaders look values up under these keys; with a changed id key, load would not find the
// stored id and would make a new one.
const QString kIdKey = QStringLiteral("vorrata.sync.deviceId");
const QString kNameKey = QStringLiteral("vorrata.sync.deviceName");

// The value of one shell-style assignment, with one level of double or single quotes removed.
QString unquoted(QString value) {
    value = value.trimmed();
    // Two characters are the minimum, so a lone quote mark is not taken as both ends. Quotes that
    // do not match stay in place, and so do backslashes in a value without quotes.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front()) {
        value = value.mid(1, value.size() - 2);
        if (value.contains(u'\\')) {
            QString plain;
            for (qsizetype i = 0; i < value.size(); ++i) {
                if (value[i] == u'\\' && i + 1 < value.size()) {
                    ++i;
                }
                plain.append(value[i]);
            }
            value = plain;
        }
    }
    return value;
}

} // namespace

DeviceIdentity DeviceIdentity::load(QSettings& settings,
                                    const std::function<std::string()>& defaultName) {
    DeviceIdentity identity;
    if (settings.contains(kIdKey)) {
        identity.id = settings.value(kIdKey).toString().toStdString();
    } else {
        identity.id = randomUuid(UuidCase::Upper);
        settings.setValue(kIdKey, QString::fromStdString(identity.id));
    }
    if (settings.contains(kNameKey)) {
        identity.name = settings.value(kNameKey).toString().toStdString();
    } else {
        identity.name = defaultName();
        settings.setValue(kNameKey, QString::fromStdString(identity.name));
    }
    // Writes a newly made id out now instead of at some later point, so another program opening
    // the same settings can find it.
    settings.sync();
    return identity;
}

DeviceIdentity DeviceIdentity::loadForUser(const std::function<std::string()>& defaultName) {
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromLatin1(kSettingsOrganization),
                       QString::fromLatin1(kSettingsApplication));
    if (!settings.contains(kIdKey)) {
        // Qt's stand-in for a missing organisation name: where earlier builds kept the
        // identity. Taking it over keeps the id the account's other devices know.
        QSettings earlier(QSettings::NativeFormat, QSettings::UserScope,
                          QStringLiteral("Unknown Organization"),
                          QString::fromLatin1(kSettingsApplication));
        for (const QString& key : {kIdKey, kNameKey}) {
            // A name already in the current file wins over the earlier one. If the earlier
            // settings hold no id, none is copied and load makes one.
            if (earlier.contains(key) && !settings.contains(key)) {
                settings.setValue(key, earlier.value(key));
            }
        }
    }
    return load(settings, defaultName);
}

std::string defaultDeviceName(const QString& machineInfoPath, const QString& hostName) {
    QFile file(machineInfoPath);
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        const auto lines = QString::fromUtf8(file.readAll()).split(u'\n');
        for (const auto& line : lines) {
            if (line.startsWith(QStringLiteral("PRETTY_HOSTNAME="))) {
                // 16 is the length of "PRETTY_HOSTNAME=". An empty value, also one written as "",
                // does not end the search: later lines and then the host name are tried.
                const auto name = unquoted(line.mid(16));
                if (!name.isEmpty()) {
                    return name.toStdString();
                }
            }
        }
    }
    if (!hostName.isEmpty()) {
        return hostName.toStdString();
    }
    return "Mac";
}

std::string systemDeviceName() {
    return defaultDeviceName(QStringLiteral("/etc/machine-info"), QSysInfo::machineHostName());
}

} // namespace vorrata
