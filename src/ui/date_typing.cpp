#include "ui/date_typing.h"

#include <QDateEdit>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

namespace {
class TypedDateFilter : public QObject {
public:
    explicit TypedDateFilter(QDateEdit *edit) : QObject(edit), edit_(edit) {}

    bool eventFilter(QObject *watched, QEvent *e) override {
        if (watched != edit_ || e->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(e);
        // Tab leaves the field as it leaves any other (a date field would take it to its next
        // part: a "2" meant for the next field became the month). The parts are reached by the
        // arrow keys and the separators.
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            moveFocusOn(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
        const QString text = key->text();
        if (text.size() != 1)
            return false;
        const QChar c = text.at(0);
        if (c.isDigit()) {
            digitSection_ = edit_->currentSectionIndex();
            return false;
        }
        if (c == '.' || c == ',' || c == '/' || c == '-') {
            // The part typed last is already left behind: this separator has nothing to do.
            const bool movedOn = digitSection_ >= 0 && edit_->currentSectionIndex() != digitSection_;
            digitSection_ = -1;
            return movedOn;
        }
        digitSection_ = -1;
        return false;
    }

private:
    void moveFocusOn(bool forward) {
        // The next (or previous) widget of the window's Tab order that takes Tab focus.
        QWidget *w = edit_;
        for (int guard = 0; guard < 1000; ++guard) {
            w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
            if (!w || w == edit_)
                return;
            if (w->window() == edit_->window() && w->isVisibleTo(edit_->window()) && w->isEnabled() &&
                (w->focusPolicy() & Qt::TabFocus) && !edit_->isAncestorOf(w) && !w->focusProxy()) {
                w->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                return;
            }
        }
    }
    QDateEdit *edit_;
    int digitSection_ = -1;
};
} // namespace

void acceptTypedDates(QDateEdit *edit) {
    edit->installEventFilter(new TypedDateFilter(edit));
}
