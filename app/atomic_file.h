#pragma once

#include <QByteArray>
#include <QString>

// Writes the whole file or nothing: a save that fails part-way leaves the file that was there intact. On
// failure error says why.
bool write_file_atomically(const QString& path, const QByteArray& bytes, QString* error);
