/*
 * Holds the workers, products and priced operations for one date in memory and resolves typed text
 * against them. read runs four queries and passes the vectors to of. of folds the operation type
 * names and calls index, which builds id hashes, sorted folded name lists, per-product operation
 * lists, mark counts and each operation's offered text. worker, product and operation resolve a
 * text by number, exact folded name or a start that fits one entry. They return either a pointer
 * into the catalog's own vectors or an error message, and the choice lists are built from the same
 * data.
 */
#include "shift/job_card_catalog.h"

#include "core/database.h"
#include "core/formatting.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <algorithm>

namespace {
// Every stored key and every look-up goes through this, so matches ignore surrounding spaces and
// letter case.
QString folded(const QString &text) {
    return text.trimmed().toCaseFolded();
}

// The entries of a sorted list whose key starts with the text: [first, last).
std::pair<int, int> startingWith(const QVector<QPair<QString, int>> &sorted, const QString &start) {
    // Keys that begin with start sort as one run from the first key not less than start, so a
    // binary search plus a scan over that run finds them all. Example: keys "ivan", "ivanov",
    // "petrov" with start "ivan" give [0, 2). An empty start fits every entry.
    const auto lo =
        std::lower_bound(sorted.begin(), sorted.end(), start,
                         [](const QPair<QString, int> &e, const QString &s) { return e.first < s; });
    auto hi = lo;
    // The scan costs one step per match.
    while (hi != sorted.end() && hi->first.startsWith(start))
        ++hi;
    return {int(lo - sorted.begin()), int(hi - sorted.begin())};
}

// A name (or mark) among a sorted list: the entry that has it, when one has; else how many have it
// and how many begin with it.
struct NameMatch {
    // starting counts the exact matches too, since a key always begins with itself.
    int exact = 0, starting = 0;
    // Holds the last exact match when there are several, so callers check exact before trusting
    // it.
    int at = -1; // the one that has it, or the one that begins with it
};
// Example: "петров" against "петров" and "петрова а.а." gives exact 1, starting 2 and at the first
// one. "пет" alone gives exact 0, starting 2 and at -1, because no single entry fits.
NameMatch matchName(const QVector<QPair<QString, int>> &sorted, const QString &name) {
    const auto [first, last] = startingWith(sorted, name);
    NameMatch m;
    m.starting = last - first;
    for (int i = first; i < last; ++i)
        if (sorted[i].first == name) {
            ++m.exact;
            m.at = sorted[i].second;
        }
    // A start becomes the answer only when no entry has the name exactly and just one entry begins
    // with it.
    if (m.exact == 0 && m.starting == 1)
        m.at = sorted[first].second;
    return m;
}

// "Иванов И.И. (1000)": the text and the number in brackets.
std::optional<std::pair<QString, Id>> withNumber(const QString &typed) {
    // Takes the text up to its last non-space character, optional spaces, then 1 to 18 digits in
    // brackets at the very end. Eighteen digits always fit toLongLong. The captured text is
    // returned as typed, not folded.
    static const QRegularExpression form(QStringLiteral(R"(^(.*\S)\s*\((\d{1,18})\)$)"));
    const QRegularExpressionMatch m = form.match(typed.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    return std::make_pair(m.captured(1), Id(m.captured(2).toLongLong()));
}

// Sorts a copy of the list without regard to case.
QStringList sortedChoices(QStringList list) {
    std::sort(list.begin(), list.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return list;
}
} // namespace

JobCardCatalog JobCardCatalog::read(Database &db, const QDate &day) {
    QVector<CardWorker> workers;
    QSqlQuery w = db.run("select id, fio from accounts_dep.person");
    while (w.next())
        workers.append({Id(w.value(0).toLongLong()), w.value(1).toString().trimmed()});
    QVector<CardProduct> products;
    QSqlQuery p = db.run("select id, marka from accounts_dep.izdel");
    while (p.next())
        products.append({Id(p.value(0).toLongLong()), p.value(1).toString().trimmed()});
    // The list price of the day as the price list shows it and the database checks it.
    QVector<CardOperation> operations;
    // Each span covers the half-open range from valid_from up to valid_to, so a span ending on the
    // day does not count. An operation with no span that day comes back with a null price.
    QSqlQuery o = db.run("select oper.id, oper.i_id, vid_oper.vid, oper.naimen, lp.price::numeric from "
                         "accounts_dep.oper join accounts_dep.vid_oper on vid_oper.id=oper.vid left join "
                         "accounts_dep.list_price_span lp on lp.o_id=oper.id and lp.valid_from <= "
                         "cast(:day as date) and cast(:day as date) < lp.valid_to",
                         {{"day", day}});
    while (o.next()) {
        // The fields go in as the row id, the product id, the name, the kind (read from naimen)
        // and an empty price. The text is left empty here and filled in by index.
        CardOperation op{Id(o.value(0).toLongLong()),
                         Id(o.value(1).toLongLong()),
                         o.value(2).toString().trimmed(),
                         o.value(3).toInt(),
                         std::nullopt,
                         {}};
        // A null price leaves listPrice empty. operation() then refuses the operation, and
        // operationChoices leaves it out.
        if (!o.value(4).isNull())
            op.listPrice = o.value(4).toDouble();
        operations.append(op);
    }
    QStringList types;
    QSqlQuery t = db.run("select vid from accounts_dep.vid_oper");
    while (t.next())
        types << t.value(0).toString();
    // day_ is set after of, because of leaves it as a default QDate.
    JobCardCatalog c = of(std::move(workers), std::move(products), std::move(operations), types);
    c.day_ = day;
    return c;
}

// A catalog built only through of keeps an invalid day_.
JobCardCatalog JobCardCatalog::of(QVector<CardWorker> workers, QVector<CardProduct> products,
                                  QVector<CardOperation> operations, QStringList operationTypes) {
    JobCardCatalog c;
    c.workers_ = std::move(workers);
    c.products_ = std::move(products);
    c.operations_ = std::move(operations);
    for (const QString &t : operationTypes)
        c.operationTypes_ << folded(t);
    c.index();
    return c;
}

// Assumes empty indexes; of calls it once on a fresh catalog. For a duplicated id, QHash::insert
// keeps the later index.
void JobCardCatalog::index() {
    for (int i = 0; i < workers_.size(); ++i) {
        workerById_.insert(workers_[i].id, i);
        workerNames_.append({folded(workers_[i].fio), i});
    }
    for (int i = 0; i < products_.size(); ++i) {
        productById_.insert(products_[i].id, i);
        productMarks_.append({folded(products_[i].mark), i});
        // productText counts folded marks here, so it appends the id only when two products share
        // a mark.
        ++markCount_[folded(products_[i].mark)];
    }
    // The pairs sort by folded text and then by index, so equal names keep their order in the
    // vector.
    std::sort(workerNames_.begin(), workerNames_.end());
    std::sort(productMarks_.begin(), productMarks_.end());
    for (int i = 0; i < operations_.size(); ++i)
        operationsOf_[operations_[i].product].append(i);
    // An operation is offered by its name; where the product has it for both kinds, with the kind.
    for (const QVector<int> &ofProduct : std::as_const(operationsOf_)) {
        // The names are counted per product. Example: a product whose operation "Покраска" exists
        // for both kinds gets "Покраска; " followed by productKindName of each row's kind; a
        // unique name stays bare.
        QHash<QString, int> byName;
        for (int i : ofProduct)
            ++byName[folded(operations_[i].vid)];
        for (int i : ofProduct) {
            CardOperation &op = operations_[i];
            op.text = byName.value(folded(op.vid)) > 1 ? op.vid + "; " + productKindName(op.kind) : op.vid;
        }
    }
}

// A number is tried first: plain digits, or the "name (number)" form of workerChoices. In the
// bracket form only the number is looked up and the name part is not compared. Otherwise the
// folded name is matched.
Found<CardWorker> JobCardCatalog::worker(const QString &typed, bool wholeName) const {
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return {nullptr, QStringLiteral("Укажите рабочего: таб. № или фамилию.")};
    // Longer digit strings fall through to matching by name.
    static const QRegularExpression digits(QStringLiteral(R"(^\d{1,18}$)"));
    std::optional<Id> number;
    if (digits.match(text).hasMatch())
        number = Id(text.toLongLong());
    else if (const auto named = withNumber(text))
        number = named->second;
    if (number) {
        const auto at = workerById_.constFind(*number);
        if (at == workerById_.cend())
            return {nullptr, QStringLiteral("Нет рабочего с таб. № %1.").arg(*number)};
        return {&workers_[*at], {}};
    }
    const NameMatch m = matchName(workerNames_, folded(text));
    // Two workers with the same full name are refused even when the name is typed whole.
    if (m.exact > 1)
        return {nullptr, QStringLiteral("Рабочих «%1» несколько: укажите таб. №.").arg(text)};
    // Lists up to five fitting workers in folded-name order, ending with "…" when more fit.
    if (wholeName && m.exact == 0 && m.starting > 0) {
        // A pasted text is a whole name or nothing: "Петров" is not "Петрова А.А.".
        const auto [first, last] = startingWith(workerNames_, folded(text));
        QStringList names;
        for (int i = first; i < last && names.size() < 5; ++i)
            names << QString("%1 (%2)")
                         .arg(workers_[workerNames_[i].second].fio.trimmed())
                         .arg(workers_[workerNames_[i].second].id);
        return {nullptr,
                QStringLiteral("Рабочего «%1» нет; так начинаются: %2. Укажите таб. № или имя полностью.")
                    .arg(text, names.join(", ") + (last - first > 5 ? ", …" : ""))};
    }
    // Reached by one exact match or one fitting start.
    if (m.at >= 0)
        return {&workers_[m.at], {}};
    if (m.starting > 1)
        return {nullptr, QStringLiteral("На «%1» начинаются имена нескольких рабочих: укажите таб. № или имя "
                                        "полностью.")
                             .arg(text)};
    return {nullptr, QStringLiteral("Неизвестный рабочий «%1».").arg(text)};
}

// This "mark (id)" form is the one product() accepts back through withNumber.
QString JobCardCatalog::productText(const CardProduct &p) const {
    return markCount_.value(folded(p.mark)) > 1 ? QString("%1 (%2)").arg(p.mark).arg(p.id) : p.mark;
}

Found<CardProduct> JobCardCatalog::product(const QString &typed) const {
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return {nullptr, QStringLiteral("Укажите марку изделия.")};
    // Example: products "А-1" with ids 5 and 7. Typing "А-1" gives exact 2 and is refused. "А-1
    // (7)" matches no mark, so the bracket form finds id 7, whose mark folds equal to "А-1".
    const NameMatch m = matchName(productMarks_, folded(text));
    if (m.exact == 1)
        return {&products_[m.at], {}};
    // The bracket form is tried only when no mark equals the whole text, and its name part must
    // fold equal to that product's mark.
    if (m.exact == 0)
        if (const auto numbered = withNumber(text)) {
            const auto at = productById_.constFind(numbered->second);
            if (at != productById_.cend() && folded(products_[*at].mark) == folded(numbered->first))
                return {&products_[*at], {}};
        }
    if (m.exact > 1)
        return {nullptr,
                QStringLiteral("Марка «%1» есть у нескольких изделий: выберите изделие из списка (F4).")
                    .arg(text)};
    if (m.at >= 0)
        return {&products_[m.at], {}};
    if (m.starting > 1)
        return {nullptr,
                QStringLiteral("На «%1» начинаются марки нескольких изделий: укажите марку полностью.")
                    .arg(text)};
    return {nullptr, QStringLiteral("Неизвестная марка изделия «%1».").arg(text)};
}

// An exact operation text wins; otherwise a start that fits one operation wins. A found operation
// without a list price is still refused.
Found<CardOperation> JobCardCatalog::operation(const CardProduct &product, const QString &typed) const {
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return {nullptr, QStringLiteral("Укажите операцию.")};
    const QString name = folded(text);
    // A product with no operations gets an empty list, so every text ends in the unknown or
    // no-price message.
    const QVector<int> rows = operationsOf_.value(product.id);
    const CardOperation *exact = nullptr;
    QVector<const CardOperation *> starting;
    for (int i : rows) {
        const CardOperation &op = operations_[i];
        if (folded(op.text) == name)
            exact = &op;
        else if (folded(op.text).startsWith(name))
            starting << &op;
    }
    // The starts counted here leave out any operation whose text matches exactly.
    const CardOperation *found = exact ? exact : (starting.size() == 1 ? starting.first() : nullptr);
    if (!found && starting.size() > 1)
        return {nullptr,
                QStringLiteral("На «%1» начинаются несколько операций изделия «%2»: укажите операцию "
                               "полностью.")
                    .arg(text, product.mark)};
    if (!found || !found->listPrice) {
        // With nothing found, the text counts as a known operation when some folded type name
        // begins with it. Example: "покр" with type "покраска" but no such priced row gives the
        // no-price message quoting "покр".
        const bool known = found || std::any_of(operationTypes_.begin(), operationTypes_.end(),
                                                [&](const QString &t) { return t.startsWith(name); });
        if (!known)
            return {nullptr, QStringLiteral("Неизвестная операция «%1».").arg(text)};
        return {nullptr, QStringLiteral("Для изделия «%1» и операции «%2» нет цены в прейскуранте.")
                             .arg(product.mark, found ? found->text : text)};
    }
    return {found, {}};
}

// Each worker appears as "fio (id)", which worker() parses back by its number.
QStringList JobCardCatalog::workerChoices() const {
    QStringList out;
    out.reserve(workers_.size());
    for (const CardWorker &w : workers_)
        out << QString("%1 (%2)").arg(w.fio).arg(w.id);
    return sortedChoices(out);
}

// Shared marks carry their id here, so each offered text resolves back to one product.
QStringList JobCardCatalog::productChoices() const {
    QStringList out;
    out.reserve(products_.size());
    for (const CardProduct &p : products_)
        out << productText(p);
    return sortedChoices(out);
}

// Only priced operations are offered, the same ones operation() accepts.
QStringList JobCardCatalog::operationChoices(Id product) const {
    QStringList out;
    for (int i : operationsOf_.value(product))
        if (operations_[i].listPrice)
            out << operations_[i].text;
    return sortedChoices(out);
}
