#pragma once
// The rows of a job card as a grid shows them: the typed texts, the worker's name, the price and
// the amount; a row refused by its check shows the reason on its cell (red, a tooltip, and the
// accessible description a screen reader reads).
#include "shift/job_card.h"

#include <QAbstractTableModel>
#include <functional>

class JobCardModel : public QAbstractTableModel {
    Q_OBJECT
public:
    JobCardModel(JobCard &card, std::function<JobCardDay()> day, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    static bool isTyped(int column);
    // Rows added at the end, or taken out; the card always keeps one row to type into.
    void appendRows(int count);
    void removeCardRow(int row);
    // Empty rows put in before a row (at the end when row is the count), the rows from there on
    // moving down.
    void insertRows(int row, int count);
    // The rows as they were (an undone paste or delete): every row read afresh.
    void restoreRows(const QVector<JobCardRow> &rows);
    // Every row from scratch: after a check, a save, or another day, shift or day-off box.
    void refreshAll();
    // The grid starts again with one empty row.
    void clear();

private:
    JobCard &card_;
    std::function<JobCardDay()> day_;
};
