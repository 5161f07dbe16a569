#include "ui/kit/ShaderCache.h"

#include "base/Log.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QtEndian>

namespace vorrata::ShaderCache {
namespace {

constexpr const char* kComponent = "ShaderCache";

// A stored shader is its serialised form compressed as qCompress writes it: the length of the
// serialised form (4 bytes, big-endian), then one zlib stream. The serialised form begins with
// its format version, a small positive number.
bool holdsWholeShader(const QByteArray& bytes) {
    if (bytes.size() <= 4) {
        return false;
    }
    const quint32 declared = qFromBigEndian<quint32>(bytes.constData());
    // A length no shader comes near is not worth a decompression that would allocate it.
    if (declared < 8 || declared > 64u * 1024 * 1024) {
        return false;
    }
    const QByteArray serialised = qUncompress(bytes);
    if (serialised.size() != static_cast<qsizetype>(declared)) {
        return false;
    }
    const qint32 version = qFromBigEndian<qint32>(serialised.constData());
    return version > 0 && version < 1000;
}

} // namespace

QString builderFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
           QStringLiteral("/_qt_QGfxShaderBuilder_") + QStringLiteral(QT_VERSION_STR);
}

int dropUnreadable(const QString& folder) {
    const QDir dir(folder);
    int dropped = 0;
    for (const QString& name : dir.entryList({QStringLiteral("*.qsb")}, QDir::Files)) {
        const QString path = dir.filePath(name);
        QFile file(path);
        const bool whole = file.open(QIODevice::ReadOnly) && holdsWholeShader(file.readAll());
        file.close();
        if (whole) {
            continue;
        }
        if (QFile::remove(path)) {
            ++dropped;
            log(kComponent, "dropped the unreadable shader " + path.toStdString() +
                                "; it is built again when an effect needs it");
        } else {
            log(kComponent, "could not drop the unreadable shader " + path.toStdString());
        }
    }
    return dropped;
}

} // namespace vorrata::ShaderCache
