#pragma once

#include "export/wizard/firm_grid_model.h"

#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableView>

namespace dyx::ui {

/// The grid's colours, by the kit's colour slots.
struct GridColours {
    QColor headingText;                 ///< black
    QColor orderedHeadingText;          ///< dark red: the heading of the column whose order is current
    QColor headingTop, headingBottom;   ///< the headings' vertical shading
    QColor headingLight, headingShadow; ///< the relief of the headings' text
    QColor cellText;                    ///< navy, also in the focused cell and the selected row
    QColor cellBack;                    ///< light grey
    QColor selectedBack;                ///< the current row
    QColor focusTop, focusBottom;       ///< the current cell's shading
};

/// The look of the firm grid.
GridColours firmGridColours();

/// The grid's headings: shaded, with their text in relief (raised or sunk by column), the
/// heading of the ordered column in its own colour.
class GridHeader : public QHeaderView {
    Q_OBJECT

public:
    GridHeader(const GridColours& colours, QWidget* parent);
    /// Per column: true when its heading's text is raised, false when sunk.
    void setRaised(std::vector<bool> raised) { raised_ = std::move(raised); }
    /// The colour the heading of a column is written in now.
    QColor headingColour(int logicalIndex) const;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    GridColours colours_;
    std::vector<bool> raised_;
};

/// Cells of the grid: the current cell shaded, the current row and the others in their
/// plain colours.
class GridCellDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    GridCellDelegate(const GridColours& colours, QTableView* view);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    GridColours colours_;
    QTableView* view_;
};

/// The grid of firms over the table engine. A click on a column heading orders the rows by
/// that column's order; a double click, or any character typed, asks for the firm's details.
/// The table's current record follows the current row.
class FirmGrid : public QTableView {
    Q_OBJECT

public:
    /// `cellFont` for the rows, `headingFont` for the headings.
    FirmGrid(FirmGridModel* model, const QFont& cellFont, const QFont& headingFont,
             QWidget* parent = nullptr);

    FirmGridModel* firmModel() const { return model_; }
    GridHeader* header() const { return header_; }

    /// Makes an order current, keeping the current firm current and on the same line of
    /// the grid where it can.
    void setOrder(const std::string& tag);
    /// Reads the rows afresh, keeping the current firm as above.
    void reload();
    /// The row of the current firm, or -1.
    int currentRow() const;

    /// What the old kit took for its default heights, before the grid's own additions.
    static int kitLineHeight(const QFont& font);

signals:
    /// A double click on a row, or a character typed in the grid.
    void detailsRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void showEvent(QShowEvent* event) override;

private:
    void placeCurrent(int row, int lineOnScreen, int column);
    int lineOnScreen() const;

    FirmGridModel* model_;
    GridHeader* header_;
    int topRow_ = -1; ///< the first row to show, until the grid has shown
};

} // namespace dyx::ui
