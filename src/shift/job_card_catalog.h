#pragma once
// What a job card's rows are typed against, read when "Ввод смены" opens (and again for another
// date): the workers, the products and the price rows with the list prices of the card's date. A typed worker
// number, mark or operation is found here by an index look-up, without a round trip per keystroke; the
// completion lists come from here too.
#include "core/id.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

class Database;

struct CardWorker {
    Id id = 0;
    QString fio;
};

struct CardProduct {
    Id id = 0;
    QString mark;
};

// A price row: an operation of one product and kind, with its list price (the lowest norm price)
// when it has norms.
struct CardOperation {
    Id row = 0;
    Id product = 0;
    QString vid;
    int kind = 0; // 0 finished products, 1 blanks
    std::optional<double> listPrice;
    QString text; // as typed and offered: the operation, with its kind where the product has both
};

// What a typed text was found to be, or why it was not.
template <class T> struct Found {
    const T *item = nullptr;
    QString error;
};

class JobCardCatalog {
public:
    // The list prices are those valid on day (the card's date).
    static JobCardCatalog read(Database &db, const QDate &day);
    const QDate &day() const { return day_; }
    // For tests and the bench: a catalog of these, as read.
    static JobCardCatalog of(QVector<CardWorker> workers, QVector<CardProduct> products,
                             QVector<CardOperation> operations, QStringList operationTypes);

    // A worker by "таб. №" (digits), by the name or its start when one worker has it, or as the
    // completion list offers it ("Иванов И.И. (1000)"). wholeName: a pasted text, taken only as
    // a whole name (a start that fits one worker is refused, with the names it fits).
    Found<CardWorker> worker(const QString &typed, bool wholeName = false) const;
    // A product by its mark (or "марка (id)" where two products share a mark).
    Found<CardProduct> product(const QString &typed) const;
    // An operation of the product, by its text or the start of it when one operation has it.
    Found<CardOperation> operation(const CardProduct &product, const QString &typed) const;

    // The completion lists, sorted without regard to case.
    QStringList workerChoices() const;
    QStringList productChoices() const;
    QStringList operationChoices(Id product) const;
    // The text a product's choice is offered with.
    QString productText(const CardProduct &p) const;

    int workerCount() const { return int(workers_.size()); }

private:
    QDate day_;
    QVector<CardWorker> workers_;
    QVector<CardProduct> products_;
    QVector<CardOperation> operations_;
    QHash<Id, int> workerById_, productById_;
    // Lower-case names and marks, sorted, with their index: a start is found by binary search.
    QVector<QPair<QString, int>> workerNames_, productMarks_;
    QHash<Id, QVector<int>> operationsOf_; // by product
    QHash<QString, int> markCount_;
    QStringList operationTypes_; // every operation's name, lower case
    void index();
};
