/*
 * Parses an expression's text once into a tree of shared nodes, then evaluates that tree for each
 * row against a ReportContext that supplies fields, page numbers and sum totals. The Parser
 * records every sum() node in the expression's sums_ list and sets a flag when GROUPPAGES appears.
 * The engine evaluates each sum() argument row by row through evaluateSumArgument and hands the
 * totals back in ctx.sums for evaluate to read. ReportValue holds either a number or a text, and
 * it converts between the two only where an operator needs it. Database values enter through
 * fromField, and numbers leave as text through formatReportNumber.
 */
#include "reports/engine/expression.h"

#include "core/formatting.h"

#include <QLocale>
#include <charconv>
#include <cmath>

// One tree node. Which members count depends on kind: number for Number; text for Text, Field and
// Binary (the operator); a, b and c for operands and IF's three parts; sumIndex for Sum.
struct ReportExpression::Node {
    enum Kind {
        Number,
        Text,
        Field,
        Sum,
        If,
        Str,
        Round,
        PageNumber,
        GroupPage,
        GroupPages,
        Negate,
        Binary
    } kind = Number;
    double number = 0;
    QString text; // text, field name or operator
    int sumIndex = -1;
    mutable int column = -1; // a field's column, once looked up (an expression reads one row source)
    std::shared_ptr<Node> a, b, c;
};

using Node = ReportExpression::Node;
using NodePtr = std::shared_ptr<Node>;

namespace {
// A number's text as the driver gives it ("-1234.5678", "1e-05"), read without the locale
// machinery of QString::toDouble, which cost a quarter of the pages' time; the same correctly
// rounded double. Anything else is left to QString::toDouble.
bool fastNumber(const QString &text, double &out) {
    char buffer[64];
    const qsizetype n = text.size();
    // Empty text, or text of 64 or more characters, which would not fit the buffer with room to
    // spare, goes to the slower path.
    if (n == 0 || n >= qsizetype(sizeof buffer))
        return false;
    const QChar *c = text.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = c[i].unicode();
        // Any other character, such as a space or a comma separator, means the text is not in the
        // driver's plain form.
        if (!((u >= '0' && u <= '9') || u == '.' || u == '-' || u == 'e' || u == 'E' || u == '+'))
            return false;
        buffer[i] = char(u);
    }
    // std::from_chars does not accept a leading '+', so it is stepped over. A leading '-' is read
    // by from_chars itself.
    const char *first = buffer[0] == '+' ? buffer + 1 : buffer;
    const auto [end, error] = std::from_chars(first, buffer + n, out);
    return error == std::errc() && end == buffer + n;
}
} // namespace

// Null and invalid values become 0 or empty text, depending on the column, and are marked isNull.
// Integer and floating types become numbers directly.
ReportValue ReportValue::fromField(const QVariant &v, bool numericField) {
    if (v.isNull() || !v.isValid()) {
        ReportValue empty = numericField ? of(0.0) : of(QString());
        empty.isNull = true;
        return empty;
    }
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
        return of(v.toDouble());
    default:
        break;
    }
    if (numericField) {
        const QString text = v.toString();
        double n = 0;
        if (fastNumber(text, n))
            return of(n);
        bool ok = false;
        n = text.toDouble(&ok);
        if (ok)
            return of(n);
        // Text in a numeric column that reads as no number stays text, so '+' will join it rather
        // than add it.
        return of(text);
    }
    return of(v.toString());
}

QString ReportValue::toText() const {
    // Numbers are shown by shortestNumber, with the decimal separator of the current locale.
    return isText ? text : shortestNumber(number, QLocale().decimalPoint().at(0));
}

double ReportValue::toNumber() const {
    return isText ? text.toDouble() : number;
}

namespace {
// A recursive-descent parser. comparison calls additive, additive calls term, term calls unary,
// and unary calls primary, so each level binds tighter than the one before it. It reads through a
// reference to the expression's own text, and it writes into the expression's sum list and
// group-pages flag.
class Parser {
public:
    Parser(const QString &text, QVector<NodePtr> &sums, bool &groupPages)
        : s_(text), sums_(sums), groupPages_(groupPages) {}

    NodePtr parseAll() {
        NodePtr n = comparison();
        skip();
        // Only one comparison is parsed, so "a<b<c" stops after "a<b" and fails here because text
        // remains.
        if (i_ < s_.size())
            fail("лишний текст");
        return n;
    }

private:
    [[noreturn]] void fail(const QString &what) {
        // i_ is 0-based, so 1 is added to report a 1-based position.
        throw ReportError{QStringLiteral("Выражение \"%1\": %2 (позиция %3)").arg(s_, what).arg(i_ + 1)};
    }
    void skip() {
        while (i_ < s_.size() && s_[i_].isSpace())
            ++i_;
    }
    bool take(const QString &token) {
        skip();
        // Matches the token exactly and case-sensitively after skipping spaces. On a mismatch it
        // consumes nothing except the spaces.
        if (s_.mid(i_, token.size()) == token) {
            i_ += token.size();
            return true;
        }
        return false;
    }
    static NodePtr binary(const QString &op, NodePtr a, NodePtr b) {
        auto n = std::make_shared<Node>();
        n->kind = Node::Binary;
        n->text = op;
        n->a = std::move(a);
        n->b = std::move(b);
        return n;
    }
    NodePtr comparison() {
        NodePtr left = additive();
        // Two-character operators are tried first, so "<=" is not read as "<" followed by a stray
        // "=".
        for (const char *op : {"<=", ">=", "<>", "=", "<", ">"}) {
            if (take(op))
                return binary(op, left, additive());
        }
        return left;
    }
    NodePtr additive() {
        NodePtr left = term();
        // The loop makes the operators left-associative: "10-3-2" builds (10-3)-2 and gives 5.
        for (;;) {
            if (take("+"))
                left = binary("+", left, term());
            else if (take("-"))
                left = binary("-", left, term());
            else
                return left;
        }
    }
    NodePtr term() {
        NodePtr left = unary();
        for (;;) {
            if (take("*"))
                left = binary("*", left, unary());
            else if (take("/"))
                left = binary("/", left, unary());
            else
                return left;
        }
    }
    NodePtr unary() {
        // Unary minus binds tighter than * and /. It recurses, so "--x" nests two Negate nodes.
        if (take("-")) {
            auto n = std::make_shared<Node>();
            n->kind = Node::Negate;
            n->a = unary();
            return n;
        }
        return primary();
    }
    NodePtr primary() {
        skip();
        if (i_ >= s_.size())
            fail("выражение оборвано");
        const QChar ch = s_[i_];
        // ch was read before take, so the later tests still see the first character even when it
        // was not '('.
        if (take("(")) {
            NodePtr n = comparison();
            if (!take(")"))
                fail("нет закрывающей скобки");
            return n;
        }
        // Inside quotes, two quotes stand for one: 'it''s' gives the text it's.
        if (ch == '\'') {
            ++i_;
            QString text;
            while (i_ < s_.size()) {
                if (s_[i_] == '\'') {
                    if (i_ + 1 < s_.size() && s_[i_ + 1] == '\'') {
                        text += '\'';
                        i_ += 2;
                        continue;
                    }
                    break;
                }
                text += s_[i_++];
            }
            if (i_ >= s_.size())
                fail("нет закрывающей кавычки");
            ++i_;
            auto n = std::make_shared<Node>();
            n->kind = Node::Text;
            n->text = text;
            return n;
        }
        if (ch.isDigit() || ch == '.') {
            const qsizetype start = i_;
            while (i_ < s_.size() && (s_[i_].isDigit() || s_[i_] == '.'))
                ++i_;
            auto n = std::make_shared<Node>();
            n->kind = Node::Number;
            n->number = s_.mid(start, i_ - start).toDouble();
            return n;
        }
        if (ch.isLetter() || ch == '_') {
            const qsizetype start = i_;
            // Names may contain dots, so "t_Report.f_sum7" is scanned as a single name.
            while (i_ < s_.size() && (s_[i_].isLetterOrNumber() || s_[i_] == '_' || s_[i_] == '.'))
                ++i_;
            const QString name = s_.mid(start, i_ - start);
            const QString upper = name.toUpper();
            auto n = std::make_shared<Node>();
            // A name is a function only when '(' follows it, spaces allowed. Function names are
            // matched in any case.
            if (take("(")) {
                if (upper == "SUM") {
                    n->kind = Node::Sum;
                    n->a = comparison();
                    // sumIndex is this sum's place in sums_, in the order parsing finishes. For
                    // "sum(a)+sum(b)" the indices are 0 and 1. In sum(sum(x)) the inner sum
                    // finishes first and gets index 0.
                    n->sumIndex = int(sums_.size());
                    sums_.append(n);
                } else if (upper == "IF") {
                    n->kind = Node::If;
                    n->a = comparison();
                    if (!take(","))
                        fail("IF ждёт три части");
                    n->b = comparison();
                    if (!take(","))
                        fail("IF ждёт три части");
                    n->c = comparison();
                } else if (upper == "STR") {
                    n->kind = Node::Str;
                    n->a = comparison();
                } else if (upper == "ROUND") {
                    n->kind = Node::Round;
                    n->a = comparison();
                    if (!take(","))
                        fail("ROUND ждёт число и число знаков");
                    n->b = comparison();
                } else {
                    fail("неизвестная функция " + name);
                }
                if (!take(")"))
                    fail("нет закрывающей скобки");
                return n;
            }
            if (upper == "PAGENUMBER" || upper == "PAGE#") {
                n->kind = Node::PageNumber;
                return n;
            }
            if (upper == "GROUPPAGE") {
                n->kind = Node::GroupPage;
                return n;
            }
            if (upper == "GROUPPAGES") {
                n->kind = Node::GroupPages;
                // The flag reaches the caller through usesGroupPages.
                groupPages_ = true;
                return n;
            }
            n->kind = Node::Field;
            // "t_Report.f_sum7" and "f_sum7" are the same field.
            n->text = name.mid(name.lastIndexOf('.') + 1);
            return n;
        }
        fail("непонятный знак");
    }

    const QString &s_;
    qsizetype i_ = 0;
    QVector<NodePtr> &sums_;
    bool &groupPages_;
};

// Evaluates the tree recursively. Literals, page values and sum totals come straight from the node
// or the context. Operators evaluate their operands first.
ReportValue eval(const Node &n, const ReportContext &ctx) {
    switch (n.kind) {
    case Node::Number:
        return ReportValue::of(n.number);
    case Node::Text:
        return ReportValue::of(n.text);
    case Node::Field:
        if (ctx.at && ctx.columnOf) {
            // The column is looked up on the first row and kept in the node for every later
            // evaluation.
            if (n.column < 0)
                n.column = ctx.columnOf(n.text);
            return ctx.at(n.column);
        }
        // Without a column lookup it asks by name. With no callback at all, a field reads as empty
        // text.
        return ctx.field ? ctx.field(n.text) : ReportValue::of(QString());
    case Node::Sum:
        // A missing totals vector, or one shorter than the sum's index, gives 0.
        return ReportValue::of(ctx.sums && n.sumIndex < ctx.sums->size() ? ctx.sums->at(n.sumIndex) : 0.0);
    case Node::If: {
        const ReportValue c = eval(*n.a, ctx);
        // A text is true when it is not empty, and a number is true when it is not zero. Only the
        // chosen branch is evaluated.
        const bool holds = c.isText ? !c.text.isEmpty() : c.number != 0;
        return eval(holds ? *n.b : *n.c, ctx);
    }
    case Node::Str:
        return ReportValue::of(eval(*n.a, ctx).toText());
    case Node::Round:
        // The count of decimal places is truncated toward zero by int: 2.9 gives 2.
        return ReportValue::of(roundedDecimal(eval(*n.a, ctx).toNumber(), int(eval(*n.b, ctx).toNumber())));
    case Node::PageNumber:
        return ReportValue::of(double(ctx.page));
    case Node::GroupPage:
        return ReportValue::of(double(ctx.groupPage));
    case Node::GroupPages:
        return ReportValue::of(double(ctx.groupPages));
    case Node::Negate:
        return ReportValue::of(-eval(*n.a, ctx).toNumber());
    case Node::Binary:
        break;
    }
    // Both operands are evaluated before the operator is chosen.
    const ReportValue a = eval(*n.a, ctx), b = eval(*n.b, ctx);
    const QString &op = n.text;
    if (op == "+") {
        // "+" joins when either side is text: 'No ' + 5 gives "No 5". A null text field is text,
        // so it joins as empty.
        if (a.isText || b.isText)
            return ReportValue::of(a.toText() + b.toText());
        return ReportValue::of(a.number + b.number);
    }
    if (op == "-")
        return ReportValue::of(a.toNumber() - b.toNumber());
    if (op == "*")
        return ReportValue::of(a.toNumber() * b.toNumber());
    if (op == "/") {
        // Nothing to divide by gives 0, not a failure or a non-number on paper.
        const double d = b.toNumber();
        return ReportValue::of(d == 0 ? 0.0 : a.toNumber() / d);
    }
    int cmp;
    if (a.isText && b.isText)
        cmp = QString::compare(a.text, b.text);
    else
        cmp = a.toNumber() < b.toNumber() ? -1 : (a.toNumber() > b.toNumber() ? 1 : 0);
    bool result = false;
    if (op == "=")
        result = cmp == 0;
    else if (op == "<>")
        result = cmp != 0;
    else if (op == "<")
        result = cmp < 0;
    else if (op == ">")
        result = cmp > 0;
    else if (op == "<=")
        result = cmp <= 0;
    else if (op == ">=")
        result = cmp >= 0;
    return ReportValue::of(result ? 1.0 : 0.0);
}
} // namespace

// A failed parse throws ReportError out of the constructor, so no half-built expression exists.
// Empty text fails too, because the expression breaks off at once.
ReportExpression::ReportExpression(const QString &text) : text_(text) {
    Parser p(text_, sums_, groupPages_);
    root_ = p.parseAll();
}

ReportValue ReportExpression::evaluate(const ReportContext &ctx) const {
    // Only a default-constructed expression has no root, and it yields empty text.
    return root_ ? eval(*root_, ctx) : ReportValue::of(QString());
}

ReportValue ReportExpression::evaluateSumArgument(int index, const ReportContext &ctx) const {
    // Evaluates the argument of sum number index for the current row, which the engine adds into
    // that sum's total. The index must be below sumCount().
    return eval(*sums_.at(index)->a, ctx);
}

QString formatReportNumber(double value, const QString &mask) {
    const QChar point = QLocale().decimalPoint().at(0);
    if (mask.isEmpty())
        return shortestNumber(value, point);
    const qsizetype dot = mask.indexOf('.');
    // Counts the '0' and '#' characters after the mask's first point. "#0.00#" gives two fixed
    // places and one optional place.
    const int fixed = dot < 0 ? 0 : int(mask.mid(dot + 1).count('0'));
    const int optional = dot < 0 ? 0 : int(mask.mid(dot + 1).count('#'));
    QString text = decimalText(value, fixed + optional);
    if (optional > 0) {
        qsizetype keep = text.size();
        // Drops at most `optional` trailing zeros. If decimalText gave "2.500" for mask "#0.00#",
        // one zero goes and "2.50" remains. Because only '0' characters are removed, the loop
        // stops at the first other digit or at the separator.
        for (int k = 0; k < optional && text.at(keep - 1) == '0'; ++k)
            --keep;
        text.truncate(keep);
    }
    return text;
}
