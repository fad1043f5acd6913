/*
 * Presents a GridRows as a Qt table model. Row counts and cell texts come from GridRows, and
 * headings and alignments from the GridColumn list, whose text function turns each stored field
 * into its cell. When a block read finds another number of rows, data queues applyCorrections,
 * which later announces each difference as rows inserted or removed. reload and setOrder reset the
 * model around GridRows::reset. The order queries select the table's area for the call and then
 * select back the area that was before.
 */
#include "export/wizard/firm_grid_model.h"

#include "core/cp1252.h"
#include "tables/rdd.h"

#include <QMetaObject>

namespace dyx::ui {

namespace {

std::vector<std::string> fieldsOf(const std::vector<GridColumn>& columns) {
    // The names follow the column order, so a GridRow's fields line up with the model's columns,
    // as data relies on.
    std::vector<std::string> fields;
    for (const auto& c : columns)
        fields.push_back(c.field);
    return fields;
}

// Runs `body` with the alias's area selected, and selects the area that was before.
template <class F> auto withArea(const std::string& alias, F body) {
    const int previous = Select();
    const int area = Select(alias);
    // An area number of 0 or less means the alias is not open: no area is selected, and body is
    // told false.
    if (area > 0)
        dbSelectArea(area);
    auto result = body(area > 0);
    dbSelectArea(previous);
    return result;
}

} // namespace

FirmGridModel::FirmGridModel(std::string alias, std::vector<GridColumn> columns, QObject* parent,
                             int blockSize)
    : QAbstractTableModel(parent), rows_(std::move(alias), fieldsOf(columns), blockSize),
      columns_(std::move(columns)) {}

int FirmGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_.rowCount();
}

int FirmGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant FirmGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.column() >= static_cast<int>(columns_.size()))
        return {};
    const GridColumn& column = columns_[static_cast<std::size_t>(index.column())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: {
        const GridRow* row = rows_.row(index.row());
        // Reading a block may have found more or fewer rows in it than the view was told;
        // the row count can only change once the view is done asking.
        if (!correctionQueued_ && rows_.pendingChange()) {
            // The flag keeps the many data calls of one paint to a single queued call;
            // applyCorrections clears it.
            correctionQueued_ = true;
            QMetaObject::invokeMethod(const_cast<FirmGridModel*>(this), &FirmGridModel::applyCorrections,
                                      Qt::QueuedConnection);
        }
        // A row past what its block holds now shows as empty text.
        if (!row)
            return QString();
        return column.text(row->fields[static_cast<std::size_t>(index.column())]);
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(column.cellAlignment);
    default:
        return {};
    }
}

QVariant FirmGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Vertical headings and sections outside the columns fall back to the base class.
    if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(columns_.size()))
        return QAbstractTableModel::headerData(section, orientation, role);
    const GridColumn& column = columns_[static_cast<std::size_t>(section)];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return column.heading;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(column.headingAlignment);
    default:
        return {};
    }
}

Qt::ItemFlags FirmGridModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren
                           : Qt::NoItemFlags;
}

void FirmGridModel::applyCorrections() {
    correctionQueued_ = false;
    // Changes are applied one at a time, because each recount moves the starting row of every
    // later block. For example, a block starting at row 128 that was reported as 64 rows but read
    // as 60 removes rows 188 to 191.
    while (const auto change = rows_.pendingChange()) {
        const int last = change->first + change->count - 1;
        if (change->insert) {
            beginInsertRows({}, change->first, last);
            rows_.applyChange();
            endInsertRows();
        } else {
            beginRemoveRows({}, change->first, last);
            rows_.applyChange();
            endRemoveRows();
        }
    }
}

int FirmGridModel::reload() {
    beginResetModel();
    const int row = rows_.reset();
    endResetModel();
    // The current record's block has been read: its true row count is known now.
    applyCorrections();
    return row;
}

int FirmGridModel::setOrder(const std::string& tag) {
    // The lambda's result is not used: reload runs and orderChanged is emitted whether or not the
    // tag was found.
    withArea(alias(), [&](bool open) { return open && ordSetFocus(tag); });
    const int row = reload();
    emit orderChanged();
    return row;
}

int FirmGridModel::currentOrder() const {
    return withArea(alias(), [](bool open) { return open ? IndexOrd() : 0; });
}

int FirmGridModel::orderedColumn() const {
    // Record order gives -1 without asking for the order's name.
    if (currentOrder() == 0)
        return -1;
    const std::string name = withArea(alias(), [](bool) { return ordName(); });
    for (std::size_t c = 0; c < columns_.size(); ++c)
        if (!columns_[c].order.empty() && upperAscii(columns_[c].order) == upperAscii(name))
            return static_cast<int>(c);
    return -1;
}

bool FirmGridModel::goToRow(int row) {
    // False when the row cannot be read or the table is not open.
    return rows_.goToRow(row);
}

} // namespace dyx::ui
