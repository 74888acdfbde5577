// SPDX-FileCopyrightText: 2026 The budilnik authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "tcontrol.h"
#include "tpressgate.h"

#include <QWidget>

#include <memory>
#include <optional>

// A top-level window placed and sized as designed. Until it is first shown
// its size is the outer size, frame included; once the window system
// reports the frame, the client area shrinks so the frame fits that size.
// It opens at its designed place wherever it fits the available area of the
// screen there; where it would not, it moves just enough to fit.
class TForm : public TControl<QWidget>
{
    Q_OBJECT

public:
    explicit TForm(QWidget *parent = nullptr);
    ~TForm() override;

    QString caption() const { return windowTitle(); }
    void setCaption(const QString &caption) { setWindowTitle(caption); }
    int left() const { return m_left; }
    void setLeft(int left);
    int top() const { return m_top; }
    void setTop(int top);
    void setColor(TColor color);

    // An alert stands for a message the user must see: whoever makes the
    // window known to assistive technology, or asks the window system for
    // attention, reads this.
    bool alert() const { return m_alert; }
    void setAlert(bool alert) { m_alert = alert; }

    void setVisible(bool visible) override;

    // Makes the window visible and brings it to the front, and arms its
    // press gate. It activates at once, whether or not the window manager
    // gives it the focus.
    void present();

    // Asked by the form's buttons; null where the program installed no maker.
    TPressGate *pressGate() const { return m_pressGate.get(); }

signals:
    // Once for each showing: when the window is presented, or otherwise
    // when it first takes the focus. Coming back to it from another
    // program does not count.
    void activate();

    // present() has shown the window and asked for the focus.
    void presented();

    // The program is hiding the window, which is still mapped. Only for a
    // window that is visible: hiding a hidden one tells nothing.
    void hiding();

    // The user closed the window; it is hidden by then. A close request the
    // press gate finds possibly unintended (Alt+F4 or the title bar's close
    // button, hit as the window came up) leaves the window as it is.
    void closed();

    // The press gate began or stopped holding presses back.
    void pressGateChanged();

protected:
    bool event(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void fitFrame();
    QSize outerSize() const;
    QPoint fitted(QPoint place) const;
    void activateOnce();

    int m_left = 0;
    int m_top = 0;
    QSize m_outer;
    bool m_frameFitted = false;
    std::optional<QPoint> m_hiddenAt;
    bool m_activated = false;
    bool m_alert = false;
    std::unique_ptr<TPressGate> m_pressGate;
};
