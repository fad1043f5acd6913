#pragma once

#include <QPoint>
#include <QString>
#include <Qt>
#include <functional>

class QLineEdit;
class QMenu;
class QWidget;

namespace dyx::ui {

/// Which items of an edit field's menu are enabled.
struct EditMenuState {
    bool undo = false;      ///< "Desfazer"
    bool cut = false;       ///< "Cortar"
    bool copy = false;      ///< "Copiar"
    bool paste = false;     ///< "Colar"
    bool erase = false;     ///< "Apagar"
    bool selectAll = false; ///< "Seleccionar tudo"
    friend bool operator==(const EditMenuState&, const EditMenuState&) = default;
};

/// The enabling rules of the edit menu. `textUnchanged`: the field still holds the value it
/// had when editing began.
EditMenuState editMenuState(bool readOnly, bool hasSelection, bool clipboardHasText, bool textUnchanged);

/// A field's own right-click handler, in place of the menu: the click's row and column in
/// the field's pixels and the keys held.
using EditRightClick = std::function<void(int row, int column, Qt::KeyboardModifiers keys)>;

/// Gives the field the Portuguese edit menu on a right click. The value "Desfazer" goes back
/// to is noted now and again each time the field gains the focus. Installing twice is harmless.
void installEditMenu(QLineEdit* field);

/// Gives the field its own right-click handler (installing the menu's watch if needed); an
/// empty handler brings the menu back.
void setEditRightClick(QLineEdit* field, EditRightClick handler);

/// Notes the field's current text as the value "Desfazer" goes back to; for a dialog that
/// reloads the field's value while it has the focus.
void noteEditStart(QLineEdit* field);
/// The value "Desfazer" goes back to.
QString editStartValue(QLineEdit* field);

/// The menu a right click shows now, its items enabled by the field's state and wired to the
/// field; not shown. The caller owns it. Installs the menu's watch on the field if needed.
QMenu* createEditMenu(QLineEdit* field, QWidget* parent = nullptr);

/// Where the menu opens, in the field's pixels, for a click at `click`: at the click's
/// column, 60 pixels above its row.
QPoint editMenuPosition(const QPoint& click);

} // namespace dyx::ui
