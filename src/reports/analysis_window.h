#pragma once
// "Анализ": output, norm fulfilment, defects and earnings of a period as charts, each above the
// table it is drawn from (the table is the accessible and exportable form of the same numbers).
// One set-based statement per page (analysis_statements.h), run when the page is built.
#include "core/id.h"
#include "core/roles.h"
#include "reports/analysis_statements.h"

#include <QDialog>
#include <QList>
#include <functional>
#include <optional>

class QChart;
class QChartView;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QStandardItemModel;
class QTabWidget;
class QTableView;

// One page: its charts, its tables, what it says about its state, and its exports.
class AnalysisPage : public QWidget {
    Q_OBJECT
public:
    AnalysisPage(const QString &name, int charts, int tables, QWidget *parent = nullptr);

    QString name;
    QList<QChartView *> charts;
    QList<QTableView *> tables;
    QList<QStandardItemModel *> models;
    QLabel *State;
    QPushButton *SavePng, *SavePdf, *Copy, *ToWorkbook;
    QWidget *extra; // a row of the page's own controls above its charts
    QString title;  // the heading of the exports: the page, the period, the filters

    // The charts and tables emptied, with the state said instead (no data, a failure, stopped).
    void showState(const QString &text);
    // The charts as one picture.
    QImage picture() const;
    bool savePng(const QString &path) const;
    bool savePdf(const QString &path) const;
    void copyToClipboard() const;
    // The tables, one under the other, into a new workbook opened for the user.
    void exportTables() const;
};

class AnalysisWindow : public QDialog {
    Q_OBJECT
public:
    explicit AnalysisWindow(QWidget *parent = nullptr);

    QDateEdit *FromDate, *ToDate;
    QLabel *CoveredDays;
    QComboBox *GroupBox, *OperationBox, *WorkerBox;
    QComboBox *ParetoBox; // "Брак": by operation type or by product group
    QPushButton *BuildButton, *CloseButton;
    QTabWidget *Pages;
    AnalysisPage *Output, *Norms, *Defects, *Earnings;

    // Opens on a period (the previous month), "по" its last day, with the filters read afresh.
    void launch(const QDate &from, const QDate &last);
    AnalysisRequest request() const;
    // Builds the page shown; false when it was not (a wrong period, stopped, failed).
    bool buildCurrent();
    bool build(AnalysisPage *page);

    // Test seam: runs a statement and gives its rows (the program runs it on the reports'
    // connection, with the wait window that can stop it; nullopt when stopped).
    using Runner = std::function<std::optional<AnalysisTable>(
        const AnalysisStatement &, const QStringList &columns, const QString &title)>;
    static void setRunner(Runner runner);

private:
    void fillOutput(const AnalysisTable &t);
    void fillNorms(const AnalysisTable &t);
    void fillDefects(const AnalysisTable &t);
    void fillEarnings(const AnalysisTable &t);
    void readFilters();
    QString periodText() const;
    // "31 день": the days from "с" to "по", both taken.
    QString coveredDays() const;
    AnalysisTable lastDefects_;
};
