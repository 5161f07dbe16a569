#include "ui/library/Trash.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <stdexcept>

namespace vorrata {

void DesktopTrash::moveToTrash(const std::string& path) const {
    const QByteArray bytes = QByteArray::fromStdString(path);
    const QString name = QFile::decodeName(bytes);
    // A stored path that is not valid in the locale's encoding would come back as a different
    // name, and the Trash would be asked to move some other file, or none.
    if (QFile::encodeName(name) != bytes) {
        throw std::runtime_error("the path has no exact form as a file name");
    }
    QFile file(name);
    if (!file.exists()) {
        throw std::runtime_error("the file does not exist");
    }
    if (!file.moveToTrash()) {
        const QString reason = file.errorString();
        throw std::runtime_error(reason.isEmpty() ? std::string("the Trash refused the file")
                                                  : reason.toStdString());
    }
}

} // namespace vorrata
