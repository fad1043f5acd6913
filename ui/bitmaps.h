#pragma once

#include <QPixmap>
#include <QString>

namespace dyx::ui {

/// The program's bitmap resource of that name (":/bitmaps/<name>.png"). Resource names
/// ignore letter case, as the dialogs write them both ways ("B16_ok", "B16_OK").
/// An empty pixmap when there is no such bitmap or the name is empty.
QPixmap bitmapResource(const QString& name);

/// The resource path of that bitmap, in the case it is stored with; empty when missing.
QString bitmapResourcePath(const QString& name);

} // namespace dyx::ui
