// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "tcontrol.h"

#include <QDate>
#include <QTableView>

class TCalendarModel;

// A month grid: a header row of the locale's short weekday names and six
// week rows. It shows the month of its date with that day selected; the
// user may select another day of the same month. Until it is given a date
// its grid is blank: the component does not read the clock. Where the short
// names do not fit their columns (English ones in the designed 143 pixels),
// the header shows the narrow names instead. The names follow the widget's
// locale, which follows QLocale::setDefault once a LocaleChange event
// reaches the application.
class TCalendar : public TControl<QTableView>
{
    Q_OBJECT

public:
    explicit TCalendar(QWidget *parent = nullptr);

    QDate date() const { return m_date; }
    void setDate(QDate date);
    int year() const { return m_date.year(); }
    int month() const { return m_date.month(); }

    // 0 puts Sunday in the first column, 1 Monday, and so on.
    int startOfWeek() const { return m_startOfWeek; }
    void setStartOfWeek(int day);

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showMonth();
    bool shortNamesFit() const;
    void fitDayNames();

    TCalendarModel *m_model;
    QDate m_date; // none until it is given one
    int m_startOfWeek = 0;
};
