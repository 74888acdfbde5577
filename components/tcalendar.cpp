// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

// What changes from QCalendarWidget, which it is not: a bare grid of one
// month, six weeks always, with no navigation bar or week numbers, and no
// way to another month from the keyboard; the form picks the month and the
// year with controls of its own. A table view over a small model gives
// that, and a header whose day names shrink to fit.

#include "tcalendar.h"

#include <QAbstractTableModel>
#include <QEvent>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QLocale>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionHeader>

namespace {
constexpr int Columns = 7;
constexpr int Weeks = 6;
}

class TCalendarModel : public QAbstractTableModel
{
public:
    explicit TCalendarModel(QWidget *view)
        : QAbstractTableModel(view)
        , m_view(view)
    {
    }

    void show(QDate month, int startOfWeek)
    {
        beginResetModel();
        m_first = QDate(month.year(), month.month(), 1);
        m_startOfWeek = startOfWeek;
        endResetModel();
    }

    // Qt counts weekdays 1 (Monday) to 7; ours run 0 (Sunday) to 6.
    int weekday(int column) const { return (m_startOfWeek + column + 6) % 7 + 1; }

    // The header's name of a weekday: short, or narrow where short ones do
    // not fit. The C locale's narrow day names are digits; the stand-alone
    // ones are letters, as a header wants.
    QString dayName(int day, bool narrow) const
    {
        const QLocale locale = m_view->locale();
        return narrow ? locale.standaloneDayName(day, QLocale::NarrowFormat)
                      : locale.dayName(day, QLocale::ShortFormat);
    }

    void setNarrow(bool narrow)
    {
        if (narrow == m_narrow)
            return;
        m_narrow = narrow;
        emit headerDataChanged(Qt::Horizontal, 0, Columns - 1);
    }

    QModelIndex indexOf(QDate date) const
    {
        const int cell = leadingBlanks() + date.day() - 1;
        return index(cell / Columns, cell % Columns);
    }

    QDate dateAt(const QModelIndex &index) const
    {
        const int day = index.row() * Columns + index.column() - leadingBlanks() + 1;
        return day >= 1 && day <= m_first.daysInMonth() ? m_first.addDays(day - 1) : QDate();
    }

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : Weeks; }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : Columns; }

    QVariant data(const QModelIndex &index, int role) const override
    {
        const QDate date = dateAt(index);
        if (!date.isValid())
            return {};
        if (role == Qt::DisplayRole)
            return date.day();
        if (role == Qt::AccessibleTextRole)
            return m_view->locale().toString(date, QLocale::LongFormat);
        if (role == Qt::TextAlignmentRole)
            return Qt::AlignCenter;
        return {};
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal)
            return {};
        if (role == Qt::DisplayRole)
            return dayName(weekday(section), m_narrow);
        if (role == Qt::AccessibleTextRole)
            return m_view->locale().dayName(weekday(section), QLocale::LongFormat);
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        return dateAt(index).isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

private:
    int leadingBlanks() const { return (m_first.dayOfWeek() % 7 - m_startOfWeek + 7) % 7; }

    QWidget *m_view;
    QDate m_first;
    int m_startOfWeek = 0;
    bool m_narrow = false;
};

TCalendar::TCalendar(QWidget *parent)
    : TControl<QTableView>(parent)
    , m_model(new TCalendarModel(this))
{
    setModel(m_model);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setCornerButtonEnabled(false);
    verticalHeader()->hide();
    // The grid has to fit a small control: every row and column shares
    // whatever room there is.
    for (QHeaderView *header : {horizontalHeader(), verticalHeader()}) {
        header->setMinimumSectionSize(1);
        header->setSectionResizeMode(QHeaderView::Stretch);
        header->setSectionsClickable(false);
    }
    horizontalHeader()->setMinimumHeight(1);
    showMonth();

    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                const QDate date = m_model->dateAt(current);
                if (date.isValid())
                    m_date = date;
            });
}

void TCalendar::setDate(QDate date)
{
    m_date = date;
    showMonth();
}

void TCalendar::setStartOfWeek(int day)
{
    m_startOfWeek = ((day % 7) + 7) % 7;
    showMonth();
}

void TCalendar::showMonth()
{
    m_model->show(m_date, m_startOfWeek);
    if (m_date.isValid())
        setCurrentIndex(m_model->indexOf(m_date));
}

void TCalendar::changeEvent(QEvent *event)
{
    TControl<QTableView>::changeEvent(event);
    switch (event->type()) {
    case QEvent::LocaleChange:
        showMonth(); // every name changes
        fitDayNames();
        break;
    case QEvent::FontChange:
    case QEvent::StyleChange:
        fitDayNames();
        break;
    default:
        break;
    }
}

void TCalendar::resizeEvent(QResizeEvent *event)
{
    TControl<QTableView>::resizeEvent(event);
    fitDayNames();
}

// Whether the header can draw every short name of the week whole. The
// style draws a name centred in the section less its margins and clips it
// there; the ink, not the advance, is what must fit, give or take the half
// pixel antialiasing blurs.
bool TCalendar::shortNamesFit() const
{
    const QHeaderView *header = horizontalHeader();
    QStyleOptionHeader option;
    option.initFrom(header);
    option.orientation = Qt::Horizontal;
    // Stretched sections share the width; the narrowest is what counts.
    option.rect = QRect(0, 0, viewport()->width() / Columns, qMax(1, header->height()));
    const QRect label = header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header);
    const QFont font = header->font();
    const QFontMetricsF metrics(font);
    for (int day = 1; day <= Columns; ++day) {
        const QString name = m_model->dayName(day, false);
        QPainterPath outline;
        outline.addText(0, 0, font, name);
        const QRectF ink = outline.boundingRect();
        const qreal start = (label.width() - metrics.horizontalAdvance(name)) / 2;
        if (start + ink.left() < -0.5 || start + ink.right() > label.width() + 0.5)
            return false;
    }
    return true;
}

void TCalendar::fitDayNames()
{
    m_model->setNarrow(!shortNamesFit());
}
