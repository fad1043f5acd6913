/*
 * Draws and drives a table view over a FirmGridModel: a header that paints shaded headings with
 * their text in relief, a delegate that paints cells in the grid's colours, and the FirmGrid view
 * that joins them. Clicking a heading that has an order calls setOrder, and a double click or a
 * typed character emits detailsRequested. Each change of current row moves the table's record
 * through the model's goToRow. placeCurrent is where a row is selected and scrolled to a given
 * line; while the grid is hidden it leaves the top row in topRow_ for showEvent to apply.
 */
#include "export/wizard/firm_grid.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace dyx::ui {

namespace {

// A key that the old grid received as a typed character: what a keyboard writes, Enter
// and Backspace included, but not the keys the dialog keeps for itself (Escape, Tab) nor
// Alt combinations, which are hot keys.
bool typesCharacter(const QKeyEvent* event) {
    // An empty text means the key writes no character, as with arrows or function keys; Alt
    // combinations are turned away before the key itself is looked at.
    if (event->text().isEmpty() || (event->modifiers() & Qt::AltModifier))
        return false;
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    // Delete is turned away even when it carries text, so it goes on to the table view's own
    // handling.
    case Qt::Key_Delete:
        return false;
    default:
        return true;
    }
}

} // namespace

// FirmGrid's constructor takes one copy of these and hands it to the header and the delegate, and
// uses cellBack and cellText for the view's palette.
GridColours firmGridColours() {
    GridColours c;
    c.headingText = QColor(0, 0, 0);
    c.orderedHeadingText = QColor(128, 0, 0);
    c.headingTop = QColor(240, 240, 240);
    c.headingBottom = QColor(192, 192, 192);
    c.headingLight = QColor(240, 240, 240);
    c.headingShadow = QColor(192, 192, 192);
    c.cellText = QColor(0, 0, 128);
    c.cellBack = QColor(240, 240, 240);
    c.selectedBack = QColor(200, 220, 240);
    c.focusTop = QColor(180, 230, 255);
    c.focusBottom = QColor(150, 200, 255);
    return c;
}

// -- Headings

GridHeader::GridHeader(const GridColours& colours, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), colours_(colours) {}

// The model is cast rather than assumed, so on any other model every heading gets the plain
// colour. orderedColumn gives -1 when no column matches, which no section index equals. This runs
// for each painted section, and each call asks the table's area for its order.
QColor GridHeader::headingColour(int logicalIndex) const {
    const auto* m = qobject_cast<const FirmGridModel*>(model());
    return m && m->orderedColumn() == logicalIndex ? colours_.orderedHeadingText : colours_.headingText;
}

// The gradient runs from the section's top to its bottom, and grey lines on its right and bottom
// edges separate it from its neighbours. The text is then written three times: the light copy, the
// shadow copy at the opposite offset, and the heading colour on top.
void GridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    painter->save();
    QLinearGradient shade(rect.topLeft(), rect.bottomLeft());
    shade.setColorAt(0, colours_.headingTop);
    shade.setColorAt(1, colours_.headingBottom);
    painter->fillRect(rect, shade);
    painter->setPen(QColor(128, 128, 128));
    painter->drawLine(rect.topRight(), rect.bottomRight());
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());

    const QString text = model()->headerData(logicalIndex, Qt::Horizontal, Qt::DisplayRole).toString();
    const auto align =
        model()->headerData(logicalIndex, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>();
    // Margins of 3 pixels left and right and 1 pixel top and bottom.
    const QRect box = rect.adjusted(3, 1, -3, -1);
    painter->setFont(font());
    // Raised text has its light edge above and to the left, sunk text below and to the right.
    const bool raised = logicalIndex < static_cast<int>(raised_.size()) ? raised_[logicalIndex] : true;
    // Raised: light at (-1,-1) and shadow at (+1,+1). Sunk: the other way round.
    const QPoint lightAt = raised ? QPoint(-1, -1) : QPoint(1, 1);
    painter->setPen(colours_.headingLight);
    painter->drawText(box.translated(lightAt), int(align) | Qt::TextSingleLine, text);
    painter->setPen(colours_.headingShadow);
    painter->drawText(box.translated(-lightAt), int(align) | Qt::TextSingleLine, text);
    painter->setPen(headingColour(logicalIndex));
    painter->drawText(box, int(align) | Qt::TextSingleLine, text);
    painter->restore();
}

// -- Cells

GridCellDelegate::GridCellDelegate(const GridColours& colours, QTableView* view)
    : QStyledItemDelegate(view), colours_(colours), view_(view) {}

void GridCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    painter->save();
    const QRect r = opt.rect;
    // The current cell gets the focus shading even though it is also selected. With whole-row
    // selection, selectedBack reaches only the other cells of the current row.
    if (index == view_->currentIndex()) {
        QLinearGradient shade(r.topLeft(), r.bottomLeft());
        shade.setColorAt(0, colours_.focusTop);
        shade.setColorAt(1, colours_.focusBottom);
        painter->fillRect(r, shade);
    } else if (opt.state & QStyle::State_Selected) {
        painter->fillRect(r, colours_.selectedBack);
    } else {
        painter->fillRect(r, colours_.cellBack);
    }
    painter->setPen(colours_.cellText);
    painter->setFont(opt.font);
    const QRect box = r.adjusted(3, 0, -3, 0);
    // The text is cut with an ellipsis to the box, e.g. a cell 100 pixels wide leaves 94 pixels
    // once the 3-pixel margins are taken off.
    const QString text = opt.fontMetrics.elidedText(opt.text, Qt::ElideRight, box.width());
    painter->drawText(box, int(opt.displayAlignment) | Qt::TextSingleLine, text);
    painter->restore();
}

// -- The grid

int FirmGrid::kitLineHeight(const QFont& font) {
    // For example, a font 13 pixels high gives 15 here; the constructor then makes the headings 35
    // pixels high and the rows 23.
    return QFontMetrics(font).height() + 2;
}

FirmGrid::FirmGrid(FirmGridModel* model, const QFont& cellFont, const QFont& headingFont, QWidget* parent)
    : QTableView(parent), model_(model) {
    const GridColours colours = firmGridColours();
    setFont(cellFont);
    // The header and the delegate are given the view as parent, so the view deletes them.
    header_ = new GridHeader(colours, this);
    setHorizontalHeader(header_);
    setModel(model);
    setItemDelegate(new GridCellDelegate(colours, this));

    header_->setFont(headingFont);
    header_->setSectionsMovable(false);
    header_->setSectionsClickable(true);
    header_->setHighlightSections(false);
    header_->setSectionResizeMode(QHeaderView::Interactive);
    header_->setStretchLastSection(false);
    header_->setFixedHeight(kitLineHeight(headingFont) + 20);
    // This comes after setModel, once the header has a section for each column of the model.
    for (std::size_t c = 0; c < model->columns().size(); ++c)
        setColumnWidth(static_cast<int>(c), model->columns()[c].width);

    // Every row the same height: the view then finds a row's place without asking the
    // model, which is what lets it scroll over any number of rows.
    verticalHeader()->hide();
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(kitLineHeight(cellFont) + 8);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);

    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Per item, the vertical scroll bar's value is a row number. placeCurrent and showEvent rely
    // on this when they set a top row, and so does lineOnScreen when it subtracts the value.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Without editing, typed characters reach keyPressEvent and become detailsRequested.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // Rows are ordered by the table's index orders through setOrder, never by the view's own sort.
    setSortingEnabled(false);
    QPalette p = palette();
    p.setColor(QPalette::Base, colours.cellBack);
    p.setColor(QPalette::Text, colours.cellText);
    setPalette(p);

    connect(header_, &QHeaderView::sectionClicked, this, [this](int column) {
        // Clicks outside the model's columns, and on headings with an empty order, change nothing.
        if (column < 0 || column >= static_cast<int>(model_->columns().size()))
            return;
        const std::string& order = model_->columns()[static_cast<std::size_t>(column)].order;
        if (!order.empty())
            setOrder(order);
    });
    connect(this, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            emit detailsRequested();
    });
    // qOverload picks the no-argument update. The header is repainted so the ordered heading's
    // colour follows the new order.
    connect(model_, &FirmGridModel::orderChanged, header_->viewport(), qOverload<>(&QWidget::update));

    placeCurrent(model_->reload(), 0, 0);
}

int FirmGrid::currentRow() const {
    const QModelIndex current = currentIndex();
    return current.isValid() ? current.row() : -1;
}

int FirmGrid::lineOnScreen() const {
    const int row = currentRow();
    return row < 0 ? 0 : std::max(0, row - verticalScrollBar()->value());
}

void FirmGrid::placeCurrent(int row, int lineOnScreen, int column) {
    // With no rows, nothing is selected and the record is not moved.
    if (model_->rowCount() == 0)
        return;
    // A current record that is no row of the grid (hidden, or past the end): the grid
    // starts at its first firm, and so does the table.
    if (row < 0 || row >= model_->rowCount())
        row = 0;
    // currentIndex().column() is -1 when there was no current index, hence the clamp.
    selectionModel()->setCurrentIndex(model_->index(row, std::max(0, column)),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The record is moved here too, not only through currentChanged, which skips it when the row
    // number stays the same.
    model_->goToRow(row);
    const int top = std::max(0, row - lineOnScreen);
    // While visible, -1 tells showEvent there is nothing to apply later.
    topRow_ = isVisible() ? -1 : top;
    // The scroll range has to cover the new row count first, or setValue would be clamped to the
    // old range.
    updateGeometries();
    verticalScrollBar()->setValue(top);
}

void FirmGrid::setOrder(const std::string& tag) {
    // Line and column are taken before the model resets, which clears the current index.
    const int line = lineOnScreen();
    const int column = currentIndex().column();
    placeCurrent(model_->setOrder(tag), line, column);
}

void FirmGrid::reload() {
    const int line = lineOnScreen();
    const int column = currentIndex().column();
    placeCurrent(model_->reload(), line, column);
}

void FirmGrid::showEvent(QShowEvent* event) {
    QTableView::showEvent(event);
    // Before the grid first shows it has no height, and its scroll range none either.
    if (topRow_ >= 0) {
        updateGeometries();
        verticalScrollBar()->setValue(topRow_);
        // Cleared, so later shows keep wherever the user has scrolled.
        topRow_ = -1;
    }
}

void FirmGrid::keyPressEvent(QKeyEvent* event) {
    // Characters are consumed and turned into a details request. All other keys, Escape and Tab
    // included, get the table view's handling.
    if (typesCharacter(event)) {
        event->accept();
        emit detailsRequested();
        return;
    }
    QTableView::keyPressEvent(event);
}

void FirmGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QTableView::currentChanged(current, previous);
    // Moving between columns of the same row leaves the record where it is.
    if (current.isValid() && current.row() != previous.row())
        model_->goToRow(current.row());
}

} // namespace dyx::ui
