#pragma once
#include <QDate>
#include <QDateEdit>

#include <optional>
#include <string>

#include "WexletCompanion/Date.hpp"

namespace wexlet {

// Calendar days between the date pickers and the library, which keeps a day as midnight UTC
// of that day: the same calendar day in every time zone.
namespace CalendarDays {
// Midnight UTC of the day; nothing for an invalid date.
std::optional<Date> stored(const QDate& day);
// The calendar day (at UTC) of a stored date.
QDate shown(Date stored);
// The user's local calendar day.
QDate today();
// The display form of a date field for a profile's date form ("dd/MM/yyyy", "MM/dd/yyyy",
// "yyyy-MM-dd"): its day, month and year fields in that order, the year always with four
// digits. A form without all three fields, or with any other field, gives "yyyy-MM-dd".
QString displayForm(const std::string& profileForm);
}  // namespace CalendarDays

// A date field editing one calendar day. It reports a day only when the user commits one: a
// pick in its calendar, Return, or leaving the field. Typing one segment of the date, and
// setting the day from code, report nothing (QDateEdit's dateChanged fires for both).
class DayPicker : public QDateEdit {
    Q_OBJECT
public:
    explicit DayPicker(QWidget* parent = nullptr);

    // Shows a stored day; no signal.
    void setDay(Date day);
    // Shows today for a field without a day; no signal. A calendar pick of any day, today
    // included, is then reported; leaving the field unchanged reports nothing.
    void setBlank();
    // The stored form of the day shown.
    Date day() const;
    // Shows days in the profile's date form (CalendarDays::displayForm); until then in the
    // locale's short form with a four-digit year.
    void setDateForm(const std::string& profileForm);

signals:
    // The user committed a day different from the one last set or committed.
    void dayCommitted(wexlet::Date day);

private:
    void commit(const QDate& chosen, bool picked);
    QDate committed_;
    bool blank_ = false;
};

}  // namespace wexlet
