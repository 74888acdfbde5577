#pragma once

#include "tclock.h"
#include "tcontrol.h"

#include <QDate>
#include <QTableView>

class TCalendarModel;

// A month grid: a header row of the locale's short weekday names and six
// week rows. It shows the month of its date with that day selected; the
// user may select another day of the same month.
class TCalendar : public TControl<QTableView>
{
    Q_OBJECT
    // 0 puts Sunday in the first column, 1 Monday, and so on.
    Q_PROPERTY(int startOfWeek READ startOfWeek WRITE setStartOfWeek)

public:
    explicit TCalendar(QWidget *parent = nullptr);

    QDate date() const { return m_date; }
    void setDate(QDate date);
    int year() const { return m_date.year(); }
    int month() const { return m_date.month(); }

    int startOfWeek() const { return m_startOfWeek; }
    void setStartOfWeek(int day);

private:
    void showMonth();

    TCalendarModel *m_model;
    QDate m_date = TClock::today();
    int m_startOfWeek = 0;
};
