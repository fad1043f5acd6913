#pragma once

#include "export/wizard/grid_rows.h"

#include <QAbstractTableModel>
#include <functional>
#include <string>
#include <vector>

namespace dyx::ui {

/// A column of a grid over a table: what its heading says, which field it shows and how,
/// and which order a click on its heading makes current.
struct GridColumn {
    QString heading;
    std::string field;
    /// The cell's text for the field's stored text.
    std::function<QString(const std::string&)> text;
    Qt::Alignment cellAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    Qt::Alignment headingAlignment = Qt::AlignCenter;
    std::string order; ///< tag name; empty: the heading does not order
    int width = 100;   ///< pixels
};

/// The rows of an open table, in the order current in its area, as a table model. Rows are
/// read from the table when the view asks for them (see GridRows), so the model costs the
/// same for ten firms as for a hundred thousand.
///
/// The record pointer of the table's area follows the row the view makes current
/// (`goToRow`), so the rest of the program reads the firm the user chose.
class FirmGridModel : public QAbstractTableModel {
    Q_OBJECT

public:
    /// `blockSize`: index entries a block of rows spans (see GridRows).
    FirmGridModel(std::string alias, std::vector<GridColumn> columns, QObject* parent = nullptr,
                  int blockSize = 64);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    const std::vector<GridColumn>& columns() const { return columns_; }
    const std::string& alias() const { return rows_.alias(); }

    /// Takes the rows afresh from the table in its current order (other workstations may
    /// have changed it). Gives the row of the area's current record, or -1.
    int reload();
    /// Makes the order current in the area and takes the rows in it; gives the row of the
    /// current record, or -1. A tag the area lacks leaves the order as it was.
    int setOrder(const std::string& tag);
    /// The order current in the table's area (0 when none, or when the table is not open).
    int currentOrder() const;
    /// The column whose order is the current one, or -1.
    int orderedColumn() const;

    /// Makes the record of the row the area's current record.
    bool goToRow(int row);

    /// The rows underneath, for figures.
    const GridRows& rows() const { return rows_; }

signals:
    /// The order the rows follow changed.
    void orderChanged();

private:
    void applyCorrections();

    mutable GridRows rows_;
    std::vector<GridColumn> columns_;
    mutable bool correctionQueued_ = false;
};

} // namespace dyx::ui
