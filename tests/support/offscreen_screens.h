#pragma once

#include <QByteArray>
#include <QDir>
#include <QTemporaryFile>

// The screens the offscreen platform shows, in its JSON configuration, for a test's main to set up before it
// makes the application. The file lives as long as this object.
class OffscreenScreens {
public:
    explicit OffscreenScreens(const QByteArray& config) : file(QStringLiteral("screens-XXXXXX.json")) {
        if (!file.open() || file.write(config) != config.size() || !file.flush())
            return;
        // Qt cuts the platform's arguments at colons, so the file's name must not have one (a Windows drive):
        // it is made in the current folder and named relative to it.
        const QString name = QDir::current().relativeFilePath(file.fileName());
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + name.toLocal8Bit());
        ready = true;
    }

    bool ready = false;

private:
    QTemporaryFile file;
};
