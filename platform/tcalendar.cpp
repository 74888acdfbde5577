/*
 * Lays one month out as a grid of day cells and keeps track of the chosen day. The model turns
 * dates into cells and back from the first of the month and the starting weekday; the widget holds
 * the date itself. Changing either the date or the starting weekday refills the model and then
 * selects the date's cell, while a selection made by the user flows back into the date.
 */
#include "tcalendar.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QLocale>

namespace {
constexpr int Columns = 7;
// Six blanks before a 31-day month take 37 cells, more than five weeks hold.
constexpr int Weeks = 6;
}

class TCalendarModel : public QAbstractTableModel
{
public:
    using QAbstractTableModel::QAbstractTableModel;

    void show(QDate month, int startOfWeek)
    {
        beginResetModel();
        m_first = QDate(month.year(), month.month(), 1);
        m_startOfWeek = startOfWeek;
        endResetModel();
    }

    // Qt counts weekdays 1 (Monday) to 7; ours run 0 (Sunday) to 6.
    int weekday(int column) const { return (m_startOfWeek + column + 6) % 7 + 1; }

    // Uses only the day number, so the date must lie in the month shown. With two leading blanks,
    // the 15th is cell 16: row 2, column 2.
    QModelIndex indexOf(QDate date) const
    {
        const int cell = leadingBlanks() + date.day() - 1;
        return index(cell / Columns, cell % Columns);
    }

    // The inverse of indexOf; blank cells and an invalid index give a null date.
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
            return QLocale().toString(date, QLocale::LongFormat);
        if (role == Qt::TextAlignmentRole)
            return Qt::AlignCenter;
        return {};
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal)
            return {};
        if (role == Qt::DisplayRole)
            return QLocale().dayName(weekday(section), QLocale::ShortFormat);
        if (role == Qt::AccessibleTextRole)
            return QLocale().dayName(weekday(section), QLocale::LongFormat);
        return {};
    }

    // Blank cells get no flags, so the user cannot select them.
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        return dateAt(index).isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

private:
    // Sunday's 7 becomes 0 to match m_startOfWeek, and adding 7 avoids a negative remainder: a
    // month starting on Sunday in Monday-first weeks gives (0 - 1 + 7) % 7 = 6.
    int leadingBlanks() const { return (m_first.dayOfWeek() % 7 - m_startOfWeek + 7) % 7; }

    QDate m_first;
    int m_startOfWeek = 0;
};

TCalendar::TCalendar(QWidget *parent)
    : TControl<QTableView>(parent)
    , m_model(new TCalendarModel(this))
{
    setModel(m_model);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab moves on to the next control instead of stepping through the days.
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

    // The selection model exists only after setModel(). Blank cells leave the last valid date in
    // place.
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
    // Wraps any number into 0 to 6, negatives included: -1 becomes 6, Saturday.
    m_startOfWeek = ((day % 7) + 7) % 7;
    showMonth();
}

void TCalendar::showMonth()
{
    // Copied because the currentChanged handler writes m_date. The model must change first, as
    // indexOf counts from its month.
    const QDate date = m_date;
    m_model->show(date, m_startOfWeek);
    setCurrentIndex(m_model->indexOf(date));
}
