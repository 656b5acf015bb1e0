/*
 * Keeps shown and queued rows in one vector, split at m_shown: rows below it are known to the
 * view, rows from it on wait. append() only lengthens the vector, and publish() moves the split to
 * its end between the two insert notifications. Counting, reading and editing all go by m_shown,
 * so a queued row cannot be reached early.
 */
#include "report_model.h"

#include <cstddef>
#include <utility>

#include "shown_text.h"
#include "window_texts.h"

namespace brimvale::gui {

void ReportModel::append(std::string name, std::string offset, std::string size)
{
    m_rows.push_back({std::move(name), std::move(offset), std::move(size)});
}

void ReportModel::publish()
{
    // With nothing queued the range below would end before it begins, which beginInsertRows() does
    // not allow.
    if (!hasQueuedRows())
        return;
    // The range includes its last row: with 3 rows shown and 5 held it runs from 3 to 4. m_shown
    // may change only after this call, since the view must find the old count before it and the
    // new one after endInsertRows().
    beginInsertRows(QModelIndex(), static_cast<int>(m_shown), static_cast<int>(m_rows.size()) - 1);
    m_shown = m_rows.size();
    endInsertRows();
}

void ReportModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_shown = 0;
    endResetModel();
}

int ReportModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_shown);
}

int ReportModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ReportModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || static_cast<std::size_t>(index.row()) >= m_shown)
        return QVariant();
    if (role != Qt::DisplayRole && role != Qt::EditRole)
        return QVariant();
    const Row &row = m_rows[static_cast<std::size_t>(index.row())];
    switch (index.column()) {
    case NameColumn:
        return ShownText(row.name);
    case OffsetColumn:
        return ShownText(row.offset);
    case SizeColumn:
        return ShownText(row.size);
    default:
        return QVariant();
    }
}

QVariant ReportModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    if (section < 0 || section >= ColumnCount)
        return QVariant();
    return QString::fromLatin1(kReportColumnTitles[static_cast<std::size_t>(section)]);
}

Qt::ItemFlags ReportModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == NameColumn)
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool ReportModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.column() != NameColumn || role != Qt::EditRole ||
        static_cast<std::size_t>(index.row()) >= m_shown)
        return false;
    // The editor starts from the display form, so a name left as it was keeps its bytes.
    m_rows[static_cast<std::size_t>(index.row())].name = TextFromShown(value.toString());
    // Both roles are named because data() gives the same text for either.
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

}  // namespace brimvale::gui
