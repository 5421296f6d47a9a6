/*
 * Checks a record's typed pieces, defects and hours in field order, then what the record would be
 * paid, and returns the first refusal with its field and message. Only when every check passes are
 * the parsed numbers handed back.
 */
#include "shift/record_checks.h"

#include "core/formatting.h"
#include "shift/piece_pricing.h"
#include "ui/input_checks.h"

// Upper-casing the text before the search makes any mix of cases match.
bool isPaintWork(const QString &text) {
    return text.toUpper().contains(QStringLiteral("КРАСКА"));
}

std::optional<RecordRefusal> checkRecordNumbers(const QString &piecesText, const QString &defectsText,
                                                const QString &hoursText, double price4, RecordNumbers &out) {
    const auto pieces = parseCount(piecesText);
    if (piecesText.trimmed().isEmpty() || !pieces || *pieces > kMostPiecesInARecord)
        return RecordRefusal{RecordField::Pieces,
                             QString("Кол-во: целое число штук от 0 до %1, без запятых и "
                                     "знаков (%2).")
                                 .arg(kMostPiecesInARecord)
                                 .arg(typedText(piecesText))};
    // Empty defects count as 0; any other text must parse as a count.
    const auto defects = defectsText.trimmed().isEmpty() ? std::optional<qint64>(0) : parseCount(defectsText);
    if (!defects || *defects > kMostDefectsInARecord)
        return RecordRefusal{
            RecordField::Defects,
            QString("Брак: целое число штук, без запятых и знаков (%1).").arg(typedText(defectsText))};
    // Compared only once both numbers are known valid.
    if (*defects > *pieces)
        return RecordRefusal{RecordField::Defects, "Брак не может быть больше количества!"};
    const auto hours = hoursText.trimmed().isEmpty() ? std::optional<qint64>(0) : parseCount(hoursText);
    if (!hours)
        return RecordRefusal{RecordField::Hours,
                             QString("Время: целое число часов от 0 до %1, без запятых и знаков (%2).")
                                 .arg(kMostHoursInADay)
                                 .arg(typedText(hoursText))};
    // A parse failure and a count that is too high get separate messages.
    if (*hours > kMostHoursInADay)
        return RecordRefusal{RecordField::Hours,
                             QString("В одной записи не может быть больше %1 часов!").arg(kMostHoursInADay)};
    // Pay counts good pieces only: 10 pieces, 2 defects at price 1.5 gives 12, checked against
    // kMostPayOfARecord.
    if (double(*pieces - *defects) * price4 > kMostPayOfARecord)
        return RecordRefusal{
            RecordField::Pieces,
            QString("Сумма записи %1 больше, чем может быть начислено за одну запись (%2): "
                    "проверьте количество и цену.")
                .arg(recordPayText(*pieces - *defects, price4), decimalText(kMostPayOfARecord, 2))};
    // On any refusal, out keeps whatever it held before.
    out = {*pieces, *defects, *hours};
    return std::nullopt;
}
