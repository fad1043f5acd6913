#include "ui/bitmaps.h"

#include <QDir>
#include <QHash>

namespace dyx::ui {

namespace {

// The resources are fixed when the program is built, so the folder is listed once.
const QHash<QString, QString>& bitmapsByFoldedName() {
    static const QHash<QString, QString> byName = [] {
        QHash<QString, QString> map;
        const QDir folder(QStringLiteral(":/bitmaps"));
        const QStringList files = folder.entryList({QStringLiteral("*.png")}, QDir::Files);
        for (const QString& file : files)
            map.insert(file.chopped(4).toCaseFolded(), folder.filePath(file));
        return map;
    }();
    return byName;
}

} // namespace

QString bitmapResourcePath(const QString& name) {
    if (name.isEmpty())
        return {};
    return bitmapsByFoldedName().value(name.toCaseFolded());
}

QPixmap bitmapResource(const QString& name) {
    const QString path = bitmapResourcePath(name);
    return path.isEmpty() ? QPixmap() : QPixmap(path);
}

} // namespace dyx::ui
