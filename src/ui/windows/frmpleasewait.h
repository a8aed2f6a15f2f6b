#pragma once

#include "secondarywindow.h"

class QLabel;
class QTimer;

namespace replikat {

// frmPleaseWait: a small window shown while something slow runs. Timer1 makes the text blink
// so that the window is seen to be alive.
class FrmPleaseWait : public SecondaryWindow {
    Q_OBJECT
public:
    explicit FrmPleaseWait(QWidget* parent = nullptr);

    QLabel* lblText() const { return lblText_; }
    QTimer* Timer1() const { return timer1_; }

public Q_SLOTS:
    void Timer1_Timer();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QLabel* lblText_ = nullptr;
    QTimer* timer1_ = nullptr;
};

} // namespace replikat
