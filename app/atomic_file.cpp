#include "app/atomic_file.h"

#include <QSaveFile>

// Unbuffered, so that a short write (a full disk) shows at once with its cause; a buffered write would only
// fail in the flush inside commit(), which does not report it and puts the cut file in place.
bool write_file_atomically(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        *error = file.errorString();
        return false;
    }
    for (qint64 written = 0; written < bytes.size();) {
        const qint64 count = file.write(bytes.constData() + written, bytes.size() - written);
        if (count <= 0) {
            *error = file.errorString();
            file.cancelWriting();
            return false;
        }
        written += count;
    }
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}
