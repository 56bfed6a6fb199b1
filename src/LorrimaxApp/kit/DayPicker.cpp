/*
 * Converts days between their stored form and QDate, and runs a date field that reports a day only
 * once the user settles on it. Calendar picks and finished edits both go through commit, which
 * compares them with committed_. The setters move committed_ along with the shown date, so a day
 * set by code is not later reported as the user's own.
 */
#include "kit/DayPicker.hpp"

#include <QCalendarWidget>
#include <QLocale>

#include <cctype>

#include "kit/WindowContent.hpp"
#include "WexletCompanion/Calendar.hpp"

namespace wexlet {

namespace CalendarDays {

std::optional<Date> stored(const QDate& day) {
    if (!day.isValid()) return std::nullopt;
    return Calendar::date(day.year(), day.month(), day.day());
}

QDate shown(Date stored) {
    const Calendar::Civil civil = Calendar::civil(stored);
    return QDate(civil.year, civil.month, civil.day);
}

QDate today() { return shown(ContentModel::localToday()); }

// Works on runs of equal characters: "d/M/yy" becomes "d/M/yyyy", while the four-letter run in
// "dddd d/M/yy" matches no accepted field and gives the fallback. Quoted text falls back too.
QString displayForm(const std::string& profileForm) {
    QString form;
    bool day = false, month = false, year = false;
    for (std::size_t i = 0; i < profileForm.size();) {
        const char c = profileForm[i];
        std::size_t run = 1;
        while (i + run < profileForm.size() && profileForm[i + run] == c) ++run;
        i += run;
        if (c == 'y') {
            year = true;
            form += QStringLiteral("yyyy");
        } else if ((c == 'd' || c == 'M') && run <= 2) {
            (c == 'd' ? day : month) = true;
            form += QString(qsizetype(run), QLatin1Char(c));
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '\'') {
            return QStringLiteral("yyyy-MM-dd");
        } else {
            form += QString(qsizetype(run), QLatin1Char(c));
        }
    }
    return day && month && year ? form : QStringLiteral("yyyy-MM-dd");
}

}  // namespace CalendarDays

DayPicker::DayPicker(QWidget* parent) : QDateEdit(parent) {
    setCalendarPopup(true);
    // Never a two-digit year, whatever the locale's short form.
    setDisplayFormat(CalendarDays::displayForm(QLocale().dateFormat(QLocale::ShortFormat).toStdString()));
    setDate(CalendarDays::today());
    committed_ = date();
    // The calendar's pick is final; the field's own edits wait for Return or leaving it.
    connect(calendarWidget(), &QCalendarWidget::clicked, this, [this](const QDate& picked) { commit(picked, true); });
    // One pick can raise both calendar signals; the second finds its day already in committed_ and
    // is dropped by commit.
    connect(calendarWidget(), &QCalendarWidget::activated, this, [this](const QDate& picked) { commit(picked, true); });
    connect(this, &QDateEdit::editingFinished, this, [this] { commit(date(), false); });
}

void DayPicker::setDay(Date day) {
    const QSignalBlocker quiet(this);
    setDate(CalendarDays::shown(day));
    committed_ = date();
    blank_ = false;
}

void DayPicker::setBlank() {
    const QSignalBlocker quiet(this);
    setDate(CalendarDays::today());
    committed_ = date();
    blank_ = true;
}

void DayPicker::setDateForm(const std::string& profileForm) {
    const QSignalBlocker quiet(this);
    setDisplayFormat(CalendarDays::displayForm(profileForm));
}

Date DayPicker::day() const { return CalendarDays::stored(date()).value_or(Calendar::date(2001, 1, 1)); }

void DayPicker::commit(const QDate& chosen, bool picked) {
    // After setBlank, today is already in committed_, so a pick of today passes only because
    // picked and blank_ are both true; leaving the field passes picked as false and stops here.
    if (!chosen.isValid() || (chosen == committed_ && !(picked && blank_))) return;
    // State changes before the signal, so a slot that causes another commit of the same day, for
    // instance by taking the focus, does not report it twice.
    committed_ = chosen;
    blank_ = false;
    emit dayCommitted(*CalendarDays::stored(chosen));
}

}  // namespace wexlet
