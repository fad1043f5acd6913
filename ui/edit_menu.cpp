/*
 * Adds a Portuguese edit menu to line edits through a watch object parented to each field. The
 * watch notes the text at the start of an edit, which "Desfazer" restores, and intercepts right
 * clicks to show the menu or call a handler set by the field's owner. createEditMenu enables items
 * from editMenuState and binds each action to the field through a guarded pointer.
 */
#include "ui/edit_menu.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <memory>

namespace dyx::ui {

namespace {

// The object name lets watchOf find an existing watch among the field's children, so each field
// gets at most one.
const QString kWatchName = QStringLiteral("dyxEditMenuWatch");

/// Lives as a child of its field: remembers where editing began and answers right clicks.
class EditMenuWatch final : public QObject {
public:
    // Parented to the field, so it is deleted with it; the start value is the text at install
    // time.
    explicit EditMenuWatch(QLineEdit* field) : QObject(field), field_(field), startValue_(field->text()) {
        setObjectName(kWatchName);
        field->installEventFilter(this);
    }

    QString startValue() const { return startValue_; }
    void noteStart() { startValue_ = field_->text(); }
    void setHandler(EditRightClick handler) { handler_ = std::move(handler); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != field_)
            return false;
        // Focus events pass on (false) so the field still handles them.
        if (event->type() == QEvent::FocusIn) {
            // Coming back from a pop-up (this very menu, a list) does not begin a new edit.
            if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
                noteStart();
            return false;
        }
        if (event->type() == QEvent::ContextMenu) {
            rightClick(static_cast<QContextMenuEvent*>(event));
            // Consumed, so QLineEdit's own context menu never appears.
            return true;
        }
        return false;
    }

private:
    void rightClick(QContextMenuEvent* event) {
        // The event and selection are read first, and the field is guarded, because processEvents
        // below may run other code or delete the field.
        QPointer<QLineEdit> field = field_;
        const QPoint click = event->pos();
        const Qt::KeyboardModifiers keys = event->modifiers();
        const int selectionStart = field->selectionStart();
        const int selectionLength = field->selectionLength();
        if (!field->hasFocus()) {
            field->setFocus(Qt::MouseFocusReason);
            // Delivers the focus-in now, so noteStart runs and the start value becomes the current
            // text; "Desfazer" is then disabled for this menu.
            QCoreApplication::processEvents();
            if (!field || !field->hasFocus())
                return;
            // Gaining the focus may have moved the selection; the menu acts on the one clicked.
            if (selectionStart >= 0)
                field->setSelection(selectionStart, selectionLength);
        }
        if (handler_) {
            // The copy keeps the running function alive if the call replaces handler_.
            const EditRightClick handler = handler_; // it may replace itself
            handler(click.y(), click.x(), keys);
            return;
        }
        // The menu has no parent; the unique_ptr deletes it when exec returns.
        std::unique_ptr<QMenu> menu(createEditMenu(field));
        menu->exec(field->mapToGlobal(editMenuPosition(click)));
    }

    QLineEdit* field_;
    QString startValue_;
    EditRightClick handler_;
};

EditMenuWatch* watchOf(QLineEdit* field) {
    return dynamic_cast<EditMenuWatch*>(field->findChild<QObject*>(kWatchName, Qt::FindDirectChildrenOnly));
}

EditMenuWatch* ensureWatch(QLineEdit* field) {
    if (EditMenuWatch* watch = watchOf(field))
        return watch;
    return new EditMenuWatch(field);
}

bool clipboardHasText() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data != nullptr && data->hasText();
}

} // namespace

EditMenuState editMenuState(bool readOnly, bool hasSelection, bool clipboardHasText, bool textUnchanged) {
    EditMenuState state;
    // A read-only field with a selection gets only Copiar and Seleccionar tudo.
    state.undo = !readOnly && !textUnchanged;
    state.cut = !readOnly && hasSelection;
    state.copy = hasSelection;
    state.paste = clipboardHasText && !readOnly;
    state.erase = !readOnly && hasSelection;
    state.selectAll = true;
    return state;
}

void installEditMenu(QLineEdit* field) {
    ensureWatch(field);
}

void setEditRightClick(QLineEdit* field, EditRightClick handler) {
    ensureWatch(field)->setHandler(std::move(handler));
}

void noteEditStart(QLineEdit* field) {
    ensureWatch(field)->noteStart();
}

QString editStartValue(QLineEdit* field) {
    return ensureWatch(field)->startValue();
}

QMenu* createEditMenu(QLineEdit* field, QWidget* parent) {
    EditMenuWatch* watch = ensureWatch(field);
    const QString start = watch->startValue();
    const EditMenuState state = editMenuState(field->isReadOnly(), field->hasSelectedText(),
                                              clipboardHasText(), field->text() == start);

    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("editMenu"));
    // Actions do nothing if the field is destroyed while the menu is open.
    QPointer<QLineEdit> target = field;
    auto add = [&](const char* name, const QString& text, bool enabled, std::function<void(QLineEdit*)> act) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        action->setEnabled(enabled);
        QObject::connect(action, &QAction::triggered, menu, [target, act] {
            if (target)
                act(target);
        });
    };

    // start is captured when the menu is built, not when the item is chosen.
    add("editUndo", QStringLiteral("Desfazer"), state.undo, [start](QLineEdit* f) {
        // As typed, so the field's own undo and its edit signals see it.
        f->selectAll();
        f->insert(start);
        // insert obeys the field's validator and maximum length, so setText forces the start value
        // when the typed result differs.
        if (f->text() != start)
            f->setText(start);
    });
    menu->addSeparator();
    add("editCut", QStringLiteral("Cortar"), state.cut, [](QLineEdit* f) { f->cut(); });
    add("editCopy", QStringLiteral("Copiar"), state.copy, [](QLineEdit* f) { f->copy(); });
    add("editPaste", QStringLiteral("Colar"), state.paste, [](QLineEdit* f) { f->paste(); });
    add("editDelete", QStringLiteral("Apagar"), state.erase, [](QLineEdit* f) {
        // Enabled states are fixed when the menu is built; without a selection del() would remove
        // the character after the cursor.
        if (f->hasSelectedText())
            f->del();
    });
    menu->addSeparator();
    add("editSelectAll", QStringLiteral("Seleccionar tudo"), state.selectAll,
        [](QLineEdit* f) { f->selectAll(); });
    return menu;
}

QPoint editMenuPosition(const QPoint& click) {
    // A click at (40, 100) opens the menu at (40, 40).
    return {click.x(), click.y() - 60};
}

} // namespace dyx::ui
