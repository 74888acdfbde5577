#include "tform1.h"

#include "tclock.h"

std::uint16_t ShownHour = 0;
std::uint16_t ShownMinute = 0;

TForm1 *Form1 = nullptr;

// Minutes and alarm values: "05", "10", "100".
static QString twoDigits(int value)
{
    return value < 10 ? QLatin1Char('0') + QString::number(value) : QString::number(value);
}

TForm1::TForm1(QWidget *parent)
    : TForm(parent)
    , Timer1(new TTimer(this))
{
    setupUi(this);

    connect(Timer1, &TTimer::timer, this, &TForm1::Timer1Timer);

    // All components exist now, and the window is not shown yet.
    FormCreate();
}

void TForm1::FormCreate()
{
    const TClock::TimeOfDay time = TClock::now();
    ShownHour = time.hour;
    ShownMinute = time.minute;
    Label1->setCaption(QString::number(ShownHour));
    Label2->setCaption(twoDigits(ShownMinute));
    Calendar1->setDate(TClock::today());
    TabControl1->setTabIndex(Calendar1->month() - 1);
    SpinEdit1->setValue(Calendar1->year());
}

void TForm1::Timer1Timer()
{
    const auto [h, m] = TClock::now();
    if (Timer1->tag() != 0)
        return; // armed: only the alarm check runs
    if (h != ShownHour) {
        ShownHour = h;
        Label1->setCaption(QString::number(h));
    }
    if (m != ShownMinute) {
        ShownMinute = m;
        Label2->setCaption(twoDigits(m));
    }
    Label3->setVisible(!Label3->visible());
}
