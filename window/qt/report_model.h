// The rows of the report list: one per archive entry, name, offset and size.
#pragma once

#include <string>
#include <vector>

#include <QAbstractTableModel>

#include "window_layout.h"

namespace brimvale::gui {

class ReportModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    enum Column { NameColumn = 0, OffsetColumn = 1, SizeColumn = 2, ColumnCount = kReportColumnCount };

    // Queues a row. Rows reach the view only with publish(): telling the view about every row
    // on its own makes it lay out the whole list again each time, which holds a long run up
    // far more than writing the entries does.
    void append(std::string name, std::string offset, std::string size);
    // Hands every queued row to the view, in order.
    void publish();
    // Removes every row, queued or shown.
    void clear();

    // Rows shown plus rows queued.
    int rowsAdded() const { return static_cast<int>(m_rows.size()); }
    bool hasQueuedRows() const { return m_shown < m_rows.size(); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // The cells show their text in the display form (see DisplayText). The name cell can be
    // edited in place, in the same form; that changes only the text shown.
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

private:
    struct Row {
        std::string name;  // 8-bit text, turned into the toolkit's text only when drawn
        std::string offset;
        std::string size;
    };
    std::vector<Row> m_rows;
    std::size_t m_shown = 0;  // rows the view has been told about; the rest are queued
};

}  // namespace brimvale::gui
