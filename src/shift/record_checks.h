#pragma once
// The checks of a record's numbers before it is saved, and their messages, said once for the
// record editor and "Ввод смены": pieces, defects and hours as typed (whole numbers within the
// bounds of ui/input_checks.h, which the database holds too), and what the record would be paid.
#include <QString>
#include <optional>

// A mark or operation name that calls for a colour (painting: "краска" in any case).
bool isPaintWork(const QString &text);

enum class RecordField { Pieces, Defects, Hours };

struct RecordNumbers {
    qint64 pieces = 0, defects = 0, hours = 0;
};

struct RecordRefusal {
    RecordField field;
    QString message;
};

// The typed texts as numbers, or the first refusal in the order of the fields. Empty defects and
// hours are 0; price4 is the record's price of 4 decimals.
std::optional<RecordRefusal> checkRecordNumbers(const QString &pieces, const QString &defects,
                                                const QString &hours, double price4, RecordNumbers &out);
